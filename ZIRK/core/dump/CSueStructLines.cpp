#include "CSueStructLines.h"

#include "Sue/CSueDataManager.h"
#include "Sue/CSueDocument.h"

#include <climits>

CSueStructLines::CSueStructLines()
    : m_manager(std::make_unique<CSueDataManager>()), m_document(std::make_unique<CSueDocument>(*m_manager))
{
}

CSueStructLines::~CSueStructLines()
{
    const CSueDataManager::ThreadScope scope(*m_manager);
    m_document.reset(); // its elements reach the manager while they go
}

std::vector<std::string> CSueStructLines::Lines(const std::string& structName, std::span<const uint8_t> data)
{
    if (data.size() > size_t(INT_MAX))
        return {};
    const CSueDataManager::ThreadScope scope(*m_manager);
    m_document->Clear();
    // A null buffer asks the library for an undecoded tree; a record of no bytes is still data.
    static const uint8_t kNoBytes = 0;
    m_document->OpenStructName(structName, data.empty() ? &kNoBytes : data.data(), static_cast<int>(data.size()));
    return m_document->TextLines();
}

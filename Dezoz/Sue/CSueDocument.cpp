/*
 * Opens a buffer by decoding it into a temporary list and commits that list only when the decode
 * succeeded and produced elements. Both open methods first copy the manager's cached bytes, then
 * point the manager at their local list and finish in Accept, which either swaps the list in and
 * refills the rows or hands the old bytes back. Saving works on a list of text lines, so it can
 * run on a worker thread without touching the elements.
 */
#include "CSueDocument.h"

#include "CSueDataManager.h"
#include "core/CLog.h"
#include "platform/CReplacingFile.h"

#include <cerrno>

namespace {

std::vector<uint8_t> CachedCopy(CSueDataManager& manager)
{
    const int length = manager.GetCachedLength();
    const uint8_t* at = manager.GetCachedData(length);
    return at ? std::vector<uint8_t>(at, at + length) : std::vector<uint8_t>();
}

} // namespace

CSueDocument::CSueDocument(CSueDataManager& manager) : m_manager(manager), m_rows(manager) {}

CSueDocument::~CSueDocument()
{
    m_saves.reset();
    // The manager must not keep pointing at a list that goes.
    m_manager.SetListsAndData(nullptr, nullptr, 0);
}

int CSueDocument::OpenStructName(const std::string& name, const uint8_t* data, int length)
{
    const std::vector<uint8_t> previous = CachedCopy(m_manager);
    m_manager.SetFixedParamSize(false);
    SueElementList decoded;
    // The manager now points at a local list, so Accept must run before this method returns: both
    // of its branches point the manager back at m_elements.
    m_manager.SetListsAndData(&decoded, data, length);
    int left = data ? length : m_manager.GetCachedLength();
    const int result = m_manager.UpdateStructure(name, decoded, data, left, false);
    ZLOG_AS(LL_INFO, "CSuePane::OpenStructName", "Open struct %s data len : orig :%d, return : %d, act alloc: %d \n",
            name.c_str(), length, result, left);
    Accept(decoded, name, result > 0 && left >= 0, previous);
    return result;
}

bool CSueDocument::OpenAlterNvmStruct(const std::string& name, const uint8_t* data, int length)
{
    const std::vector<uint8_t> previous = CachedCopy(m_manager);
    SueElementList decoded;
    m_manager.SetListsAndData(&decoded, data, length);
    int left = data ? length : m_manager.GetCachedLength();
    const int result = m_manager.UpdateAlterNvmStruct(decoded, data, left, false);
    return Accept(decoded, name, result > 0 && left >= 0, previous);
}

bool CSueDocument::Accept(SueElementList& decoded, const std::string& name, bool decodedOk,
                          const std::vector<uint8_t>& previous)
{
    if (!decodedOk || decoded.empty()) {
        if (!m_manager.BudgetRefusal().empty()) {
            // Clear also empties m_notice, so the notice is set after it.
            Clear();
            m_notice = "Not decoded. " + m_manager.BudgetRefusal() + ".";
        }
        // Data (even none) must be given for the previous bytes to come back.
        static const uint8_t none = 0;
        m_manager.SetListsAndData(&m_elements, previous.empty() ? &none : previous.data(),
                                  static_cast<int>(previous.size()));
        return false;
    }
    m_notice.clear();
    // The swap leaves the old elements in decoded, which the caller owns, so rows still referring
    // to them stay valid until FillTree has replaced them.
    m_elements.swap(decoded);
    // Null data keeps the cached buffer, which already holds the bytes just decoded.
    m_manager.SetListsAndData(&m_elements, nullptr, 0);
    m_rows.FillTree(m_elements, name, m_hexDisplay);
    return true;
}

void CSueDocument::Clear()
{
    // The rows point into the elements: they go first.
    m_rows.EndEdit();
    m_elements.clear();
    m_notice.clear();
}

void CSueDocument::SetHexDisplay(bool hexadecimal)
{
    m_hexDisplay = hexadecimal;
    m_rows.SetHexDisplay(hexadecimal);
}

std::vector<std::string> CSueDocument::TextLines() const
{
    std::vector<std::string> lines;
    m_rows.CollectLines(m_rows.Root(), lines);
    return lines;
}

bool CSueDocument::SaveLines(const std::string& path, const std::vector<std::string>& lines, std::string& error)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return CReplacingFile::ReplaceWith(path, text, CReplacingFile::ModeRule::keepOld, &error);
}

void CSueDocument::SetPoster(CTaskThread::Poster poster)
{
    // Only the first poster takes effect; later calls leave the running thread and its poster
    // alone.
    if (!m_saves)
        m_saves = std::make_unique<CTaskThread>("SueSave", std::move(poster));
}

void CSueDocument::SaveLinesLater(std::string path, std::vector<std::string> lines, Saved done)
{
    // SetPoster must have been called before. The job owns its path and lines and does not capture
    // the document.
    m_saves->Run([path = std::move(path), lines = std::move(lines), done = std::move(done)]() -> CTaskThread::Finish {
        std::string error;
        // errno is per thread and keeps old values, so it is zeroed before the save and read right
        // after it on this same thread. The outcome is ok; the code only explains a failure.
        errno = 0;
        const bool ok = SaveLines(path, lines, error);
        const int code = errno;
        return [done, ok, code, error] {
            if (done)
                done(ok, code, error);
        };
    });
}

bool CSueDocument::WaitIdle(std::chrono::milliseconds timeout) const
{
    // Without a thread no save can be pending, so the wait succeeds at once.
    return !m_saves || m_saves->WaitIdle(timeout);
}

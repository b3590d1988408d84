/*
 * Carries the values of each options page between the configuration and the parts of the program
 * that act on them. The Read methods fetch values with their defaults; the Store methods write the
 * keys, flush, and only then notify the running parts, so these hear of a setting after it was
 * written. StoreSave alone can refuse its input, through CheckSave. The index methods turn a
 * stored number back into a list position by comparing text beginnings.
 */
#include "COptionsSettings.h"

#include "CAutoSave.h"

#include "core/CImcBulidIn.h"
#include "core/CMessageRef.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessages.h"
#include "storage/CDiskManager.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

constexpr const char* kCsvKey = "TraceDeck\\cachecsvlog";
constexpr const char* kTxtKey = "CallflowDesk\\cachetxtlog";
constexpr const char* kCountKey = "Common\\DumpFileCount";
constexpr const char* kServerKey = "Common\\CommandServer";
constexpr const char* kPortKey = "Common\\port";
constexpr const char* kFontKey = "Common\\UIFontSize";
constexpr int kFallbackFontIndex = 5; // "15"

std::string TrimBlanks(const std::string& text)
{
    // Text of blanks only has to leave here, since substr with a start of npos would throw.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

COptionsSettings::Save COptionsSettings::ReadSave()
{
    Save page;
    page.autoSave = m_config.GetBool(CAutoSave::kAutoSaveKey, false);
    page.sizeText = std::to_string(m_config.GetInt(CAutoSave::kSizeKey, kDefaultSizeMb));
    page.folder = m_config.GetText(CAutoSave::kFolderKey, "");
    page.deleteOldZips = m_config.GetBool(CAutoSave::kDelZipsKey, false);
    page.saveOnExit = m_config.GetBool(CAutoSave::kOnExitKey, false);
    page.cacheCsv = m_config.GetBool(kCsvKey, false);
    page.cacheTxt = m_config.GetBool(kTxtKey, false);
    return page;
}

std::string COptionsSettings::CheckSave(const Save& page, int& sizeMb, std::string& folder)
{
    // Both outputs are set before the checks, so an unchecked page or a refusal leaves the default
    // size and an empty folder.
    sizeMb = kDefaultSizeMb;
    folder.clear();
    if (!page.autoSave)
        return {};
    const std::string size = TrimBlanks(page.sizeText);
    // A sign or a decimal point is refused too, as in "-5" or "1.5". What passes is digits only,
    // so the conversion below can fail only by overflow.
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos)
        return kNotDigitsText;
    long long value = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
    // On overflow from_chars leaves value at 0, so the error is tested before the minimum;
    // otherwise a 30-digit size would be reported as too small.
    if (error != std::errc() || value > kMaxSizeMb)
        return kTooBigText;
    if (value < kMinSizeMb)
        return "Please input a value greater than " + std::to_string(kMinSizeMb) + " in MB!";
    folder = TrimBlanks(page.folder);
    if (folder.empty())
        return kNoFolderText;
    sizeMb = static_cast<int>(value);
    return {};
}

std::string COptionsSettings::StoreSave(const Save& page)
{
    int sizeMb = kDefaultSizeMb;
    std::string folder;
    // Runs before the first write, which is what keeps a refused page from being stored in part.
    if (std::string refusal = CheckSave(page, sizeMb, folder); !refusal.empty())
        return refusal;
    // With auto-save off the disk manager is told false even if the box is ticked, while the
    // stored key keeps its earlier value.
    const bool deleteOldZips = page.autoSave && page.deleteOldZips;
    // With auto-save off these four keys stay as they were, so the earlier choices show again when
    // the page is next read.
    if (page.autoSave) {
        m_config.SetInt(CAutoSave::kSizeKey, sizeMb);
        m_config.SetText(CAutoSave::kFolderKey, folder);
        m_config.SetBool(CAutoSave::kDelZipsKey, page.deleteOldZips);
        m_config.SetBool(CAutoSave::kOnExitKey, page.saveOnExit);
    }
    m_config.SetBool(CAutoSave::kAutoSaveKey, page.autoSave);
    m_config.SetBool(kTxtKey, page.cacheTxt);
    m_config.SetBool(kCsvKey, page.cacheCsv);
    m_config.Flush();

    // With auto-save off, the size and folder passed are CheckSave's 100 and empty text, not the
    // stored ones.
    m_requests.EnableAutoSaveLog(page.autoSave, sizeMb, folder);
    auto caching = CMessageRef<CMsgSavingTxtWithZip>::Adopt(new CMsgSavingTxtWithZip);
    caching->m_cacheCsv = page.cacheCsv;
    caching->m_cacheTxt = page.cacheTxt;
    caching->Send();
    if (m_disk)
        m_disk->EnableLoopSaving(deleteOldZips);
    return {};
}

COptionsSettings::Delete COptionsSettings::ReadDelete()
{
    return {m_config.GetBool(CAutoSave::kDelFilesKey, true), m_config.GetInt(kCountKey, kDefaultDumpFileCount)};
}

const std::vector<std::string>& COptionsSettings::DeleteCounts()
{
    static const std::vector<std::string> counts{"30", "50", "100", "200", "300", "500"};
    return counts;
}

int COptionsSettings::DeleteCountIndex(int count)
{
    const std::string text = std::to_string(count);
    const auto& counts = DeleteCounts();
    // Because only the beginning is compared, 50 gives index 1, but 10 also matches "100" at index
    // 2, and 75 matches nothing.
    const auto it = std::find_if(counts.begin(), counts.end(), [&](const std::string& entry) { return BeginsWith(entry, text); });
    return it == counts.end() ? -1 : static_cast<int>(it - counts.begin());
}

void COptionsSettings::StoreDelete(bool autoDelete, const std::string& selectedText)
{
    // A count below 1 would delete every workspace log: the stored count stays.
    int count = std::atoi(selectedText.c_str());
    // atoi gives 0 for text that does not start with a number, so an empty selection also lands
    // here.
    if (count < 1)
        count = m_config.GetInt(kCountKey, kDefaultDumpFileCount);
    m_config.SetBool(CAutoSave::kDelFilesKey, autoDelete);
    // The stored count can itself be below 1; then neither the configuration nor the disk manager
    // gets a count, and only the switch is passed on.
    if (count >= 1)
        m_config.SetInt(kCountKey, count);
    m_config.Flush();
    if (m_disk) {
        if (count >= 1)
            m_disk->SetThresholdCount(count);
        // Comes after the threshold, so that a new count is in place before the work is switched
        // on.
        m_disk->EnableWork(autoDelete);
    }
}

COptionsSettings::Socket COptionsSettings::ReadSocket()
{
    return {m_config.GetBool(kServerKey, false), m_config.GetInt(kPortKey, kDefaultPort)};
}

void COptionsSettings::StoreSocket(const Socket& page)
{
    // The port is stored and passed on as given; PortInRange is not consulted here.
    m_config.SetBool(kServerKey, page.server);
    m_config.SetInt(kPortKey, page.port);
    m_config.Flush();
    m_requests.SetTcpServ(page.server, page.port);
}

int COptionsSettings::ReadFontSize()
{
    return m_config.GetInt(kFontKey, kDefaultFontSize);
}

const std::vector<std::string>& COptionsSettings::FontSizes()
{
    // The list is built once, on the first call, and lives until the program ends, so the returned
    // reference stays valid.
    static const std::vector<std::string> sizes = [] {
        std::vector<std::string> list;
        for (int size = 10; size <= 29; ++size)
            list.push_back(std::to_string(size));
        return list;
    }();
    return sizes;
}

int COptionsSettings::FontSizeIndex(int size)
{
    const std::string text = std::to_string(size);
    const auto& sizes = FontSizes();
    const size_t count = sizes.size();
    for (size_t step = 0; step < count; ++step) {
        // Starts at index 1 and reaches index 0 last. Size 16 gives index 6, size 1 gives "11" at
        // index 1 rather than "10", and size 40 runs through the whole list to the fallback.
        const size_t index = (1 + step) % count;
        if (BeginsWith(sizes[index], text))
            return static_cast<int>(index);
    }
    return kFallbackFontIndex;
}

void COptionsSettings::StoreFontSize(int size)
{
    m_config.SetInt(kFontKey, size);
    m_config.Flush();
    auto font = CMessageRef<CMsgSetDispFontSize>::Adopt(new CMsgSetDispFontSize);
    // Only the size is a stored setting; the face sent with it is fixed.
    font->m_fontFace = kFontFace;
    font->m_size = size;
    font->Post();
}

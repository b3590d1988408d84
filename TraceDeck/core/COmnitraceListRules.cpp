/*
 * Builds the text, sizes and column layout of the log list from plain values, so a window can call
 * it without handing over a widget. Page text is put together cell by cell through the caller's
 * callback, while the drawing and tool tip forms share one cutting helper that differs only in the
 * notice it appends. Toggling a column edits the header and the menu together and keeps the two in
 * agreement.
 */
#include "COmnitraceListRules.h"

#include "core/CLog.h"
#include "platform/CReplacingFile.h"

#include <algorithm>

namespace {

// Byte length of the first count code points of a UTF-8 text (all of it when shorter).
size_t PrefixBytes(const std::string& text, size_t count)
{
    size_t points = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a code point, so only the others are counted. For
        // "aé" (61 C3 A9) and a count of 1, the scan returns 1 at C3; the cut falls before a lead
        // byte and never splits a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (points == count)
                return i;
            ++points;
        }
    }
    return text.size();
}

std::string Cut(const std::string& text, const char* notice)
{
    const size_t bytes = PrefixBytes(text, COmnitraceListRules::kMaxCellChars);
    // Equal lengths mean the scan reached the end, so a text of exactly 2,000 code points stays
    // whole and gets no notice.
    if (bytes == text.size())
        return text;
    return text.substr(0, bytes) + notice;
}

// "\r\n", "\n" and "\r" each become one blank.
std::string OneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Skipping the CR of a pair leaves its LF to give the single blank; "a\r\nb" becomes "a
        // b", while "a\n\nb" keeps two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        line += c == '\r' || c == '\n' ? ' ' : c;
    }
    return line;
}

} // namespace

std::string COmnitraceListRules::PageText(const std::vector<std::string>& headers, int rowCount,
                                          const CellText& textOf)
{
    std::string text;
    for (const std::string& header : headers)
        text += header + "\t";
    text += "\r\n\r\n";
    const int columns = static_cast<int>(headers.size());
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columns; ++column)
            text += OneLine(textOf(row, column)) + "\t";
        text += "\r\n";
    }
    return text;
}

std::string COmnitraceListRules::ForDrawing(const std::string& text)
{
    return Cut(text, "...Attention: string is too big, not completed!");
}

std::string COmnitraceListRules::ForTip(const std::string& text)
{
    return Cut(text, "...string is too long to be truncated, not completed!");
}

int COmnitraceListRules::FontSize(int size)
{
    // Both limits are valid sizes: 10 and 30 are kept, 9 and 31 give 16.
    return size < 10 || size > 30 ? kDefaultFontSize : size;
}

bool COmnitraceListRules::ToggleColumn(std::vector<HeaderItem>& header, std::vector<DefMenu>& menu, int position)
{
    const auto entry = std::find_if(menu.begin(), menu.end(), [position](const DefMenu& m) { return m.Position == position; });
    if (entry == menu.end())
        return false;
    entry->Shown = !entry->Shown;
    if (entry->Shown) {
        // The size is read before the insertion, so a header of three columns with orders 0 to 2
        // gives the new one order 3.
        header.push_back({entry->Name, static_cast<int>(header.size()), kNewColumnWidth});
        return true;
    }
    const auto shown = std::find_if(header.begin(), header.end(), [&](const HeaderItem& h) { return h.Name == entry->Name; });
    if (shown != header.end()) {
        // Copied first because erase invalidates the iterator. Later columns then move down by
        // one: removing order 1 from 0, 1, 2 leaves 0, 1.
        const int order = shown->Order;
        header.erase(shown);
        for (HeaderItem& item : header)
            if (item.Order > order)
                --item.Order;
    }
    // The menu flag is set along with the header, which also restores it when "Index" itself was
    // the column just hidden.
    if (header.empty()) {
        for (DefMenu& m : menu)
            if (m.Name == "Index")
                m.Shown = true;
        header.push_back({"Index", 0, kNewColumnWidth});
    }
    return true;
}

bool COmnitraceListRules::SavePageText(const std::string& path, const std::string& text)
{
    std::string error;
    if (CReplacingFile::ReplaceWith(path, text, CReplacingFile::ModeRule::keepOld, &error))
        return true;
    ZLOG_WARNING("cannot save the page as %s: %s", path.c_str(), error.c_str());
    return false;
}

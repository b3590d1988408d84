/*
 * Turns search hits into packed rows and writes such rows as CSV. Add lines up a record's texts
 * with m_columns and has the row store copy them, so cell c of a row belongs to column c. SaveCsv
 * works on the columns and store handed to it, not on the members, so it can run on another thread
 * while Add goes on; for that, Add first gives m_rows a store of its own when someone else still
 * holds the old one.
 */
#include "CFoundResults.h"

#include "platform/CReplacingFile.h"

#include <strings.h>

#include <cstdlib>
#include <unordered_map>

namespace {

// Written in pieces of about this size.
constexpr size_t kWriteChunk = 1 << 20;

bool IsMessageColumn(const std::string& name)
{
    return name.size() == 7 && strncasecmp(name.c_str(), "Message", 7) == 0;
}

} // namespace

void CFoundResults::SetColumns(std::vector<std::string> columns)
{
    // The rows go too, because their cells are matched to columns by position alone.
    m_columns = std::move(columns);
    Clear();
}

size_t CFoundResults::Add(const FoundRecord& record, int direction)
{
    // The views will point into record; the store copies their texts before Add returns.
    m_cells.assign(m_columns.size(), std::string_view());
    uint64_t number = 0;
    for (const auto& [name, text] : record.fields) {
        // A column without a text keeps an empty cell. Of two columns with one name only the first
        // is filled, and the number is read only when "Index" is a column.
        for (size_t c = 0; c < m_columns.size(); ++c)
            if (!m_columns[c].empty() && m_columns[c] == name) {
                m_cells[c] = text;
                if (name == "Index")
                    number = std::strtoull(text.c_str(), nullptr, 10);
                break;
            }
    }
    if (m_rows.use_count() > 1) // a saving thread reads the rows as they were
        m_rows = std::make_shared<CFoundRowStore>(*m_rows);
    if (direction == 1) {
        m_rows->PushFront(number, m_cells);
        return 0;
    }
    m_rows->PushBack(number, m_cells);
    return m_rows->Size() - 1;
}

std::string CFoundResults::MessageText(size_t row) const
{
    // row must be below Size(), as the store does not check it; Requests tests this first.
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c] == "Message")
            return std::string((*m_rows)[row].Cell(c));
    return {};
}

std::vector<BookmarkRequest> CFoundResults::Requests(const std::vector<size_t>& rows) const
{
    std::vector<BookmarkRequest> requests;
    requests.reserve(rows.size());
    for (size_t row : rows)
        if (row < Size())
            requests.push_back(BookmarkRequest{At(row).Number(), MessageText(row), {}});
    return requests;
}

std::string CFoundResults::CsvHeader(const std::vector<std::string>& columns)
{
    std::string header;
    for (const std::string& column : columns)
        if (!column.empty())
            header += column + ",";
    return header + "\r\n";
}

void CFoundResults::AppendCsvLine(const std::vector<std::string>& columns, const CFoundRow& row, std::string& out)
{
    std::string line;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].empty())
            continue;
        const bool quoted = IsMessageColumn(columns[c]);
        if (quoted)
            line += '"';
        line += row.Cell(c);
        if (quoted)
            line += '"';
        line += ',';
    }
    // Goes on behind the blank just put in, so "a\r\n\r\nb" becomes "a", two blanks, "b". This
    // runs before the line's own CR LF is added, which must stay.
    for (size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at + 1))
        line.replace(at, 2, " ");
    out += line;
    out += "\r\n";
}

bool CFoundResults::SaveCsv(const std::vector<std::string>& columns, const CFoundRowStore& rows,
                            const std::string& path, std::string& error)
{
    bool named = false;
    for (const std::string& column : columns)
        named = named || !column.empty();
    if (!named) {
        error = "There is no column in listctrl!";
        return false;
    }
    CReplacingFile out;
    if (!out.Open(path)) {
        error = "Save failed:" + path + ", please retry! (" + out.GetError() + ")";
        return false;
    }
    std::string text = CsvHeader(columns);
    for (const CFoundRow& row : rows) {
        AppendCsvLine(columns, row, text);
        // Bounds the memory used: text is written out once it reaches 1 MiB, and what remains goes
        // out after the loop.
        if (text.size() >= kWriteChunk) {
            if (!out.Write(text))
                break;
            text.clear();
        }
    }
    if (!out.Write(text) || !out.Commit()) {
        error = "Save failed:" + path + ", please retry! (" + out.GetError() + ")";
        out.Discard();
        return false;
    }
    return true;
}

std::string CFoundResults::DefaultFileName(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "Found_%Y%m%d_%H%M%S.csv", &local);
    return name;
}

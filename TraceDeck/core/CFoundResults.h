#pragma once
#include "BookmarkRequest.h"
#include "CFoundRowStore.h"
#include "IFindProcObject.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// The rows of the search's results window: one per hit of a collecting search, in the list's
// columns (the catalogue's, in its order). A backward search's hits go to the top, so the
// rows stay in ascending order of message number. A row's number is its "Index" text read as
// an unsigned decimal number (0 without one); pairs whose name is no column are ignored. The
// rows are packed (CFoundRowStore): a million hits take little more than their texts.
//
// The CSV file (UTF-8, every line ending in "," and CR LF): the header is every non-empty
// column name followed by ","; each row gives, for those columns in order, its text followed by
// ","; the "Message" column (any case) is put between double quotes; nothing is escaped; every
// CR LF inside a line becomes one blank.
//
// Threading: the user-interface thread. Snapshot hands the rows to a saving thread: the list
// then copies its row views (not their texts) before its next change.
class CFoundResults {
public:
    // Empties the list and takes new columns.
    void SetColumns(std::vector<std::string> columns);
    const std::vector<std::string>& Columns() const { return m_columns; }
    void Clear() { m_rows = std::make_shared<CFoundRowStore>(); }
    // The row's position: 0 backward, else the end.
    size_t Add(const FoundRecord& record, int direction);
    size_t Size() const { return m_rows->Size(); }
    const CFoundRow& At(size_t row) const { return (*m_rows)[row]; }
    std::shared_ptr<const CFoundRowStore> Snapshot() const { return m_rows; }
    // Bookmark requests of rows (number, "Message" text, no description).
    std::vector<BookmarkRequest> Requests(const std::vector<size_t>& rows) const;
    // The text of the "Message" column of a row (exact name); empty without one.
    std::string MessageText(size_t row) const;

    static std::string CsvHeader(const std::vector<std::string>& columns);
    static void AppendCsvLine(const std::vector<std::string>& columns, const CFoundRow& row, std::string& out);
    // Writes the rows through a replacing file: an existing file is replaced only by a
    // complete one. False with the reason (naming the file).
    static bool SaveCsv(const std::vector<std::string>& columns, const CFoundRowStore& rows, const std::string& path,
                        std::string& error);
    // "Found_%Y%m%d_%H%M%S.csv" in local time.
    static std::string DefaultFileName(std::time_t now);

private:
    std::vector<std::string> m_columns;
    std::vector<std::string_view> m_cells; // the row being added, by column
    std::shared_ptr<CFoundRowStore> m_rows = std::make_shared<CFoundRowStore>();
};

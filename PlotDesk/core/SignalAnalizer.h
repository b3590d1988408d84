#pragma once
#include "ListLayout.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CBankWrapper;

namespace plotdesk {

// The host's side of the graph signals: which trace message ids map to which graph signal
// (GraphSignalId), and the value list's layout, both from the loaded database of device 0
// and one of two fixed tables of trace message names chosen by the database's data format
// (100 and 200: the families with cores; any other: the first table).
//
// The statistics messages (graph signals 1059 to 1065) also give the value list its rows and
// columns: their format text, "prefix[item] (name=0x%x, ...) [item] (...)", names a row per
// bracketed item and a column per parameter name.
//
// Threading: LoadTables and BuildListLayout on the container's thread with its lock held;
// Lookup on the analysing threads, which the container serialises with its reloads.
class SignalAnalizer {
public:
    struct TableRow {
        uint16_t id;
        const char* name;
    };
    static constexpr uint16_t kFirstListSignal = 1059;
    static constexpr uint16_t kLastListSignal = 1065;

    // The two fixed tables, each ending with a row of id 0.
    static std::span<const TableRow> FirstTable();
    static std::span<const TableRow> SecondTable();
    // The table of a data format.
    static std::span<const TableRow> TableFor(int dataFormat);

    // The graph signal of a message id.
    bool Lookup(uint32_t msgId, int& signalId) const;
    // Rebuilds everything from the database; 1.
    int LoadTables(const CBankWrapper& database);
    // The layout, or null when the columns, rows or cells are empty.
    std::shared_ptr<ListLayout> BuildListLayout() const;

    // The list structures of one format text of signal id (exposed for the value list's rules).
    void ParseReportLine(std::string_view format, int id);

    const std::map<uint32_t, int>& MessageMap() const { return m_messages; }
    const std::vector<std::string>& Columns() const { return m_columns; }
    const std::map<std::string, int>& Rows() const { return m_rows; }
    const std::map<int, std::vector<ListLayout::Pair>>& Cells() const { return m_cells; }

private:
    void AddColumn(const std::string& name);

    std::map<uint32_t, int> m_messages;
    // m_messages by message id (0: none), looked up once a message: a search among the ids
    // mispredicts its branches for messages in a random order.
    std::vector<uint16_t> m_byId;
    std::vector<std::string> m_columns;
    std::map<std::string, int> m_rows;
    std::map<int, std::vector<ListLayout::Pair>> m_cells;
};

} // namespace plotdesk

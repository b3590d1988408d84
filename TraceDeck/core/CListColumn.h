#pragma once
#include "trace/decode/CColItem.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// One entry of the Columns menu: the column's name, whether it is in the current set, and
// its place in the menu (its ordinal).
struct DefMenu {
    std::string Name;
    bool Shown = false;
    int Position = 0;
};

// One item of the list's header as the list shows it: its text, its display order and its
// width. Its place in the vector handed to ApplyHeader is its list-control column number.
struct HeaderItem {
    std::string Name;
    int Order = 0;
    int Width = 0;
};

// The list's columns as the user-interface thread last set them: how many, and the list
// column of each shown name. Never changed once published.
struct ListLayout {
    size_t count = 0;
    std::unordered_map<std::string, int> columnOf;
};

// The log list's column catalogue: the columns of "PredefCols.json", which of them are shown,
// in which order and how wide. A column's ordinal (its place among all names in byte order)
// selects its text in the renderer, so the file is meant to hold the twelve names "Debug
// Level", "Device", "Hex", "Index", "Length", "Message", "ModuleName", "OwnerName", "PC Time",
// "SFN", "SubName", "UE Time".
//
// The file (JsonCpp; names UTF-8):
//   {"Columns": [{"Index": <display position, -1 hidden>, "Name": <text>, "Width": <pixels>}, ...]}
// "Index" and "Width" are read as text and converted from their leading decimal digits (a
// sign first; 0 without digits), so "3", 3 and 3.7 all give 3 and a missing "Index" gives 0.
// A bad element is skipped and logged; of two elements with one name the first wins. It is
// read from the first of the configuration folders that has it (the data folder's copy
// before the program folder's) and saved into the data folder's configuration folder through
// a replacing write, in JsonCpp's default writer style: every column in name order with its
// three members; a hidden column keeps its last width.
//
// Current set: the shown columns by display position. Positions left free close up in order,
// and an "Index" below -1 hides the column like -1. Of two columns claiming one position the
// later in name order keeps it.
//
// Threading: loading, building, applying the header and saving run on the user-interface
// thread. CurrentColumns may be called on any thread: it hands out the set as it stood, and a
// rebuild publishes a new set, so renderers never see one half-built.
class CListColumn {
public:
    static constexpr const char* kFileName = "PredefCols.json";

    // The module's catalogue; the module's Init hands it down.
    static CListColumn& Instance();

    CListColumn();
    CListColumn(const CListColumn&) = delete;
    CListColumn& operator=(const CListColumn&) = delete;

    // The configuration folders to read the file from, in order, and the one it is saved into
    // (created when missing). Empty: nothing read, nothing saved.
    void SetConfigFolders(std::vector<std::string> readFrom, std::string saveTo);
    // The program's own: the data folder's "config", then the program folder's.
    void UseProgramFolders();

    // Reads the file into the file columns (first occurrence of a name wins); false when no
    // file could be read (logged).
    bool LoadColsData();
    // Builds the catalogue from the file columns, loading them first when there are none;
    // nothing when the catalogue is built.
    void InitColumns();
    // The current set from the catalogue's "Index" values, then the maps and the menu.
    void BuildCurrentColumns();
    void BuildNameIndexMap();
    void BuildOrderMap();
    void BuildColumnMenu();
    // Writes every file column with its place in the current set (-1 when not in it).
    // False when the file could not be written (logged); nothing to do without a save folder.
    bool SaveColsData();
    // The set the list header shows after the user dragged, showed or hid a column: it
    // becomes the current set (names not in the catalogue are shown but never saved), the
    // maps follow, and the file is saved. A header equal to the current set changes and saves
    // nothing.
    bool ApplyHeader(const std::vector<HeaderItem>& header);

    // The current set as it stands; any thread.
    std::shared_ptr<const std::vector<CColItem>> CurrentColumns() const;
    // The list's layout as it stands (the current set's size and ColumnOf); any thread.
    std::shared_ptr<const ListLayout> CurrentLayout() const;
    const std::vector<CColItem>& Catalogue() const { return m_lstCatalogue; }
    const std::vector<DefMenu>& Menu() const { return m_lstMenu; }
    // List-control column of a shown name, or -1.
    int ColumnOf(const std::string& name) const;
    // List-control column shown at a display position, or -1.
    int ColumnAtOrder(int order) const;
    // The catalogue ordinal of a name, or -1.
    int OrdinalOf(const std::string& name) const;
    // The file read last; empty when none was.
    const std::string& GetColsFile() const { return m_strColsFile; }
    std::string SaveTarget() const;

    // The text's integer as the file's numbers are read.
    static int LeadingInteger(const std::string& text);

private:
    static bool Same(const std::vector<CColItem>& a, const std::vector<CColItem>& b);
    void Publish(std::vector<CColItem> columns);
    void PublishLayout();

    std::vector<std::string> m_readFrom;
    std::string m_saveTo;
    std::string m_strColsFile;
    std::map<std::string, CColItem> m_mapFileCols;
    std::vector<CColItem> m_lstCatalogue;
    std::unordered_map<std::string, int> m_mapNameToOrdinal;
    std::vector<CColItem> m_arrCurCols;
    std::unordered_map<std::string, int> m_mapNameToColumn;
    std::unordered_map<int, int> m_mapOrderToColumn;
    std::vector<DefMenu> m_lstMenu;

    mutable std::mutex m_publishedMutex;
    std::shared_ptr<const std::vector<CColItem>> m_published;
    std::shared_ptr<const ListLayout> m_layout = std::make_shared<const ListLayout>();
};

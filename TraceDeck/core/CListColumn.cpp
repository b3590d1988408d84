/*
 * Keeps the list's columns and their layout, loaded from and saved to a JSON file. LoadColsData
 * fills m_mapFileCols, InitColumns makes the catalogue from it, and BuildCurrentColumns derives
 * the visible columns, the lookup maps and the menu, so they run in that order once the folders
 * are set. ApplyHeader takes over a layout changed in the header and saves it. Publish and
 * PublishLayout put immutable copies behind m_publishedMutex for CurrentColumns and CurrentLayout;
 * the other members are used without a lock.
 */
#include "CListColumn.h"

#include "core/CLog.h"
#include "core/FileUtils.h"
#include "platform/CAppPaths.h"
#include "platform/CReplacingFile.h"

#include <algorithm>
#include <json/json.h>

#include <climits>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// A member read as text, as the file's numbers are: nothing for an array or object.
std::optional<std::string> MemberText(const Json::Value& element, const char* name)
{
    const Json::Value& value = element[name];
    if (value.isArray() || value.isObject())
        return std::nullopt;
    // A missing member is null too; its empty text later counts as 0, while an array or object
    // spoils the whole column.
    if (value.isNull())
        return std::string();
    return value.asString();
}

// One element of "Columns"; nothing when it is not a column.
std::optional<CColItem> ReadColumn(const Json::Value& element)
{
    // isObject comes first, because looking up a member by name needs an object.
    if (!element.isObject() || !element["Name"].isString())
        return std::nullopt;
    const auto index = MemberText(element, "Index");
    const auto width = MemberText(element, "Width");
    if (!index || !width)
        return std::nullopt;
    CColItem item;
    item.Name = element["Name"].asString();
    item.Index = CListColumn::LeadingInteger(*index);
    item.Width = CListColumn::LeadingInteger(*width);
    return item;
}

} // namespace

CListColumn& CListColumn::Instance()
{
    static CListColumn catalogue;
    return catalogue;
}

CListColumn::CListColumn() : m_published(std::make_shared<const std::vector<CColItem>>()) {}

void CListColumn::SetConfigFolders(std::vector<std::string> readFrom, std::string saveTo)
{
    m_readFrom = std::move(readFrom);
    m_saveTo = std::move(saveTo);
}

void CListColumn::UseProgramFolders()
{
    std::vector<std::string> readFrom;
    // Keeps the order of SearchDirs, since LoadColsData takes the first folder that has the file.
    for (const std::string& dir : CAppPaths::SearchDirs())
        readFrom.push_back(dir + "/config");
    SetConfigFolders(std::move(readFrom), CAppPaths::DataDir() + "/config");
}

std::string CListColumn::SaveTarget() const
{
    return m_saveTo.empty() ? std::string() : m_saveTo + "/" + kFileName;
}

// Takes leading blanks, one sign, then digits up to the first other character: " -12px" gives -12,
// and text without digits gives 0.
int CListColumn::LeadingInteger(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-')
        negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<long long>(value * 10 + (text[at] - '0'), INT_MAX);
    return static_cast<int>(negative ? -value : value);
}

bool CListColumn::LoadColsData()
{
    m_strColsFile.clear();
    // Only the first existing file counts: when it cannot be read or parsed, later folders are not
    // tried.
    for (const std::string& dir : m_readFrom) {
        const std::string path = dir + "/" + kFileName;
        if (FileUtils::FileExist(path)) {
            m_strColsFile = path;
            break;
        }
    }
    if (m_strColsFile.empty()) {
        ZLOG_WARNING("open json file %s failed!", m_readFrom.empty() ? kFileName : (m_readFrom.front() + "/" + kFileName).c_str());
        return false;
    }
    std::ifstream in(m_strColsFile, std::ios::binary);
    if (!in) {
        ZLOG_WARNING("open json file %s failed!", m_strColsFile.c_str());
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &root, &errors)) {
        ZLOG_WARNING("file '%s' is not completed json format!", m_strColsFile.c_str());
        return false;
    }
    if (!root.isObject()) {
        ZLOG_WARNING("string '%s' is not completed json format!", m_strColsFile.c_str());
        return false;
    }
    const Json::Value& columns = root["Columns"];
    const Json::ArrayIndex count = columns.isArray() ? columns.size() : 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const auto item = ReadColumn(columns[i]);
        if (!item) {
            ZLOG_WARNING("json %s, error at setting %d", m_strColsFile.c_str(), static_cast<int>(i));
            continue;
        }
        // Of two elements with the same name, emplace keeps the first.
        m_mapFileCols.emplace(item->Name, *item);
    }
    // Elements that were skipped, or an absent "Columns" array, do not make the load fail.
    return true;
}

void CListColumn::InitColumns()
{
    // Built once; after a failed load the catalogue is still empty, so the next call tries again.
    if (!m_lstCatalogue.empty())
        return;
    if (m_mapFileCols.empty())
        LoadColsData();
    int ordinal = 0;
    for (const auto& [name, column] : m_mapFileCols) {
        CColItem item = column;
        item.Ordinal = ordinal;
        m_lstCatalogue.push_back(item);
        m_mapNameToOrdinal[name] = ordinal++;
    }
}

// Leaves out columns at a negative position and closes gaps: with A at 0, B at 5, C at -1 and D at
// 5, B gives way to D, and the result is A at 0 and D at 1.
void CListColumn::BuildCurrentColumns()
{
    // By position; of two columns at one position the later in name order stays.
    std::map<int, CColItem> byPosition;
    for (const CColItem& column : m_lstCatalogue)
        if (column.Index >= 0)
            byPosition[column.Index] = column;
    std::vector<CColItem> current;
    for (auto& [position, column] : byPosition) {
        column.Index = static_cast<int>(current.size());
        current.push_back(column);
    }
    // Sets m_arrCurCols, which both maps are built from; the menu comes last because it reads the
    // name map.
    Publish(std::move(current));
    BuildNameIndexMap();
    BuildOrderMap();
    BuildColumnMenu();
}

void CListColumn::BuildNameIndexMap()
{
    m_mapNameToColumn.clear();
    for (const CColItem& column : m_arrCurCols)
        m_mapNameToColumn[column.Name] = column.Index;
    PublishLayout();
}

void CListColumn::BuildOrderMap()
{
    m_mapOrderToColumn.clear();
    for (size_t i = 0; i < m_arrCurCols.size(); ++i)
        m_mapOrderToColumn[m_arrCurCols[i].Index] = static_cast<int>(i);
}

void CListColumn::BuildColumnMenu()
{
    m_lstMenu.clear();
    int position = 0;
    // Goes through the whole catalogue, so hidden columns are listed too, with their flag false.
    for (const CColItem& column : m_lstCatalogue)
        m_lstMenu.push_back({column.Name, m_mapNameToColumn.count(column.Name) != 0, position++});
}

// j is the column's number in the header and Order its position. With "Index" at order 1 and
// "Message" at order 0, in that sequence, current becomes Message, Index, and the order map leads
// from 0 to 1 and from 1 to 0.
bool CListColumn::ApplyHeader(const std::vector<HeaderItem>& header)
{
    std::vector<std::optional<CColItem>> byOrder(header.size());
    std::unordered_map<std::string, int> nameToColumn;
    std::unordered_map<int, int> orderToColumn;
    for (size_t j = 0; j < header.size(); ++j) {
        const HeaderItem& item = header[j];
        // An order outside the header would write past byOrder.
        if (item.Order < 0 || static_cast<size_t>(item.Order) >= header.size())
            continue;
        const int ordinal = OrdinalOf(item.Name);
        byOrder[static_cast<size_t>(item.Order)] = CColItem{item.Name, item.Order, item.Width, ordinal};
        orderToColumn[item.Order] = static_cast<int>(j);
        nameToColumn[item.Name] = static_cast<int>(j);
    }
    std::vector<CColItem> current;
    for (auto& column : byOrder)
        if (column)
            current.push_back(*column);
    // A header as it was (a window closed without a change) is no layout of the user's: the
    // file is left alone, so a new shipped default still reaches a user who changed nothing.
    if (Same(current, m_arrCurCols) && nameToColumn == m_mapNameToColumn)
        return true;
    Publish(std::move(current));
    m_mapNameToColumn = std::move(nameToColumn);
    m_mapOrderToColumn = std::move(orderToColumn);
    // Comes after the assignments above, as it copies the column count and the name map.
    PublishLayout();
    BuildColumnMenu();
    // False means only that the file was not written; the new layout is in force already.
    return SaveColsData();
}

bool CListColumn::Same(const std::vector<CColItem>& a, const std::vector<CColItem>& b)
{
    // Ordinal is left out, since it follows from the name; lists of different length are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CColItem& x, const CColItem& y) {
        return x.Name == y.Name && x.Index == y.Index && x.Width == y.Width;
    });
}

bool CListColumn::SaveColsData()
{
    const std::string target = SaveTarget();
    if (target.empty())
        return true;
    // First marks each column hidden, then gives the shown ones their positions. With A, B, C in
    // the map and C, A shown, C gets 0, A gets 1 and B stays at -1 with its old width.
    for (auto& [name, column] : m_mapFileCols)
        column.Index = -1;
    for (const CColItem& column : m_arrCurCols) {
        auto it = m_mapFileCols.find(column.Name);
        // A column that did not come from the file is not written to it.
        if (it == m_mapFileCols.end())
            continue;
        it->second.Index = column.Index;
        it->second.Width = column.Width;
    }
    Json::Value root(Json::objectValue);
    Json::Value& columns = root["Columns"] = Json::Value(Json::arrayValue);
    for (const auto& [name, column] : m_mapFileCols) {
        Json::Value item(Json::objectValue);
        item["Name"] = column.Name;
        item["Index"] = column.Index;
        item["Width"] = column.Width;
        columns.append(item);
    }
    Json::StreamWriterBuilder builder;
    const std::string text = Json::writeString(builder, root);
    FileUtils::MkDir(m_saveTo);
    std::string error;
    if (!CReplacingFile::ReplaceWith(target, text, CReplacingFile::ModeRule::keepOld, &error)) {
        ZLOG_WARNING("save json file %s failed: %s", target.c_str(), error.c_str());
        return false;
    }
    return true;
}

std::shared_ptr<const std::vector<CColItem>> CListColumn::CurrentColumns() const
{
    // The caller's pointer keeps its list alive and unchanged when Publish puts in a new one.
    std::lock_guard lock(m_publishedMutex);
    return m_published;
}

void CListColumn::Publish(std::vector<CColItem> columns)
{
    m_arrCurCols = columns;
    auto published = std::make_shared<const std::vector<CColItem>>(std::move(columns));
    // Taken only to exchange the pointer; the copying is done before, so readers wait briefly.
    std::lock_guard lock(m_publishedMutex);
    m_published = std::move(published);
}

std::shared_ptr<const ListLayout> CListColumn::CurrentLayout() const
{
    std::lock_guard lock(m_publishedMutex);
    return m_layout;
}

void CListColumn::PublishLayout()
{
    // Count and names go out as one object, so a reader gets both from the same layout.
    auto layout = std::make_shared<const ListLayout>(ListLayout{m_arrCurCols.size(), m_mapNameToColumn});
    std::lock_guard lock(m_publishedMutex);
    m_layout = std::move(layout);
}

int CListColumn::ColumnOf(const std::string& name) const
{
    // An unknown name gives -1, because 0 is a valid column.
    auto it = m_mapNameToColumn.find(name);
    return it == m_mapNameToColumn.end() ? -1 : it->second;
}

int CListColumn::ColumnAtOrder(int order) const
{
    // Orders can have gaps after ApplyHeader has skipped an item, so a missing one gives -1.
    auto it = m_mapOrderToColumn.find(order);
    return it == m_mapOrderToColumn.end() ? -1 : it->second;
}

int CListColumn::OrdinalOf(const std::string& name) const
{
    auto it = m_mapNameToOrdinal.find(name);
    return it == m_mapNameToOrdinal.end() ? -1 : it->second;
}

/*
 * Builds the main window's menu bar from nested tables of items and reads menus back as lists of
 * commands. Build walks the item tree through AddItems, which makes the Qt menus and actions,
 * stores each command's id as its action's data and collects the actions by id. That data is the
 * link between an action and its command: CommandOf reads it, and Scan relies on it to tell
 * commands from separators and actions without an id. Scan works on whatever menu entries it is
 * handed, so it depends on no table here.
 */
#include "CMainMenu.h"

#include "CommandIds.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <set>
#include <string_view>
#include <vector>

namespace {

// A menu item: a command (id and text), a popup (text and items) or a separator (neither).
struct Item {
    int id = 0;
    // A view, not a copy: it points at a literal or at a module row's text, which has to stay
    // alive until AddItems has turned it into a QString.
    std::string_view text;
    std::vector<Item> items;
};

const Item kSeparator{};

// Numbers the names consecutively from firstId, so their order must match the order of the ids. A
// separator takes no id: in the DL list "riNum_RI2" is the sixth name and gets
// ID_GRAPH_PHY_DL_FIRST + 5, and "tb0GrantNum", after the separator, gets + 6. Inserting a name in
// the middle shifts every id behind it.
std::vector<Item> Series(int firstId, std::initializer_list<const char*> names,
                         std::initializer_list<const char*> separatorAfter = {})
{
    std::vector<Item> items;
    int id = firstId;
    for (const char* name : names) {
        items.push_back({id++, name, {}});
        for (const char* after : separatorAfter)
            if (std::string_view(after) == name)
                items.push_back(kSeparator);
    }
    return items;
}

std::vector<Item> GraphMenu()
{
    const Item phy{0, "PHY", {
        {0, "UL", Series(ID_GRAPH_PHY_UL_FIRST, {"ulGrantNum", "ulBler", "ulAvgPrb", "ulAvgMcs",
                                                  "txTpt", "ulPower", "ta", "ulAck2Dtx", "ulNackAck"})},
        {0, "DL", Series(ID_GRAPH_PHY_DL_FIRST,
                         {"dlGrantNum", "rxTptTotal", "sinr", "dlAvgPrb", "riNum_RI1", "riNum_RI2",
                          "tb0GrantNum", "tb0Bler", "tb0WbCqi", "tb0AvgMcs", "tb0RxTpt", "tb0Ack2Nack",
                          "tb1GrantNum", "tb1Bler", "tb1WbCqi", "tb1AvgMcs", "tb1RxTpt", "tb1Ack2Nack"},
                         {"riNum_RI2", "tb0Ack2Nack"})},
        {ID_GRAPH_PHY_PSM_STATE, "PHY PSM STATE", {}},
        {ID_GRAPH_HW_TASK, "HW TASK", {}},
        {ID_GRAPH_TXPOWER, "TXPOWER", {}},
    }};
    const Item plat{0, "PLAT", {
        {ID_GRAPH_CACHE_HIT, "CACHE HIT", {}},
        {ID_GRAPH_FREE_MEM, "FREE MEM", {}},
        {ID_GRAPH_IDLETASK_PERCENT, "IDLETASK PERCENT", {}},
        {ID_GRAPH_APM, "APM", {}},
    }};
    const Item ps{0, "PS", {
        {ID_GRAPH_PS_UL, "UL", {}},
        {ID_GRAPH_PS_DL, "DL", {}},
        {ID_GRAPH_RSRP_SNR, "RSRP&&SNR", {}},
    }};
    return {phy, plat, ps, kSeparator, {ID_GRAPH_DATA_THROUGHPUT, "DATA THROUGHPUT", {}}};
}

// The View menu: each module's View command, then the predefined graphs.
std::vector<Item> ViewMenu(std::span<const ModuleRow> modules)
{
    std::vector<Item> items;
    for (const ModuleRow& module : modules) {
        if (module.viewCommand)
            items.push_back({module.viewCommand, module.viewText, {}});
    }
    items.push_back({0, "&Graph", GraphMenu()});
    return items;
}

std::vector<Item> MenuBar(std::span<const ModuleRow> modules)
{
    return {
        {0, "&Log", {
            {ID_FILE_OPENLOGFILE, "&Open Log File", {}},
            {ID_FILE_OPENMULTILOG, "Open Multi-Log files", {}},
            {ID_FILE_SAVELOGFILE, "&Save Log File", {}},
            kSeparator,
            {ID_OPTIONS, "Options", {}},
            kSeparator,
            {ID_APP_EXIT, "E&xit\tAlt+F4", {}},
        }},
        {0, "&View", ViewMenu(modules)},
        {0, "&Tools", {
            {ID_TOOLS_SDLOG, "&SD Log", {}},
            kSeparator,
            {ID_TOOLS_RAMDUMP, "&RamDump", {}},
            {ID_TOOLS_EXCEPTIONINFO, "&Exception Info", {}},
            {ID_TOOLS_DUMPMEMORY, "Dump &Memory", {}},
            {ID_TOOLS_LOGCONTROL, "&Log Control", {}},
            {ID_TOOLS_FILTERBYAT, "&Filter By AT", {}},
        }},
        {0, "&Help", {
            {ID_HELP_ADDALIAS, "Add Alias", {}},
            {ID_HELP_WORKINGDIRECTORY, "Working Directory", {}},
            kSeparator,
            {ID_APP_ABOUT, "&About ZIRK", {}},
        }},
    };
}

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void AddItems(QMenu* menu, const std::vector<Item>& items, std::map<int, QAction*>& actions)
{
    for (const Item& item : items) {
        // The kind of an item follows from what is filled in, tested in this order: no text is a
        // separator, nested items make a popup, and the rest is a command. A popup's id is
        // ignored.
        if (item.text.empty()) {
            menu->addSeparator();
        } else if (!item.items.empty()) {
            AddItems(menu->addMenu(Text(item.text)), item.items, actions);
        } else {
            QAction* action = menu->addAction(Text(item.text));
            action->setData(item.id);
            // Should an id occur twice, the map keeps the later action, while both actions carry
            // the id.
            actions[item.id] = action;
        }
    }
}

// Flattens submenus into the one category, depth first. The set is shared by the whole recursion,
// so an action that sits in two submenus is listed once, at its first place.
void ScanMenu(const QMenu* menu, CMainMenu::Category& category, std::set<const QAction*>& seen)
{
    for (QAction* action : menu->actions()) {
        if (action->menu())
            ScanMenu(action->menu(), category, seen);
        else if (CMainMenu::CommandOf(action) != 0 && seen.insert(action).second)
            category.commands.push_back(action);
    }
}

} // namespace

std::map<int, QAction*> CMainMenu::Build(QMenuBar* bar, std::span<const ModuleRow> modules)
{
    std::map<int, QAction*> actions;
    for (const Item& popup : MenuBar(modules))
        AddItems(bar->addMenu(Text(popup.text)), popup.items, actions);
    return actions;
}

int CMainMenu::CommandOf(const QAction* action)
{
    // An action without data holds an invalid QVariant, whose toInt() is 0, so separators and
    // popups read as "no command" just like null.
    return action ? action->data().toInt() : 0;
}

std::vector<CMainMenu::Category> CMainMenu::Scan(const QList<QAction*>& entries)
{
    std::vector<Category> categories;
    for (const QAction* entry : entries) {
        if (!entry->menu())
            continue;
        Category category{PlainText(entry), {}};
        // Made anew for each top-level menu: a command found in two of them is listed under both.
        std::set<const QAction*> seen;
        ScanMenu(entry->menu(), category, seen);
        if (!category.commands.empty())
            categories.push_back(std::move(category));
    }
    return categories;
}

QString CMainMenu::PlainText(const QAction* action)
{
    // The shortcut follows the tab and is cut first: "E&xit\tAlt+F4" becomes "E&xit" and then
    // "Exit". The placeholder character carries a doubled ampersand past the removal, so
    // "RSRP&&SNR" ends as "RSRP&SNR".
    QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    // "&&" is a shown ampersand; a single one marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

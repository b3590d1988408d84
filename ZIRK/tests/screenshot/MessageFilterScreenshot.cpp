// "Message Filter" as a person sees it on a real X server: the MV220 sample database's
// messages under "All" by core and module, one module's messages hidden by a click on its box,
// in the main window's display font.
#include "ScreenshotSupport.h"
#include "CMainCommands.h"
#include "CMessageFilterEditor.h"
#include "COmnitraceFilterDlg.h"
#include "ZirkTestSupport.h"

#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CAllFilterEx.h"
#include "ui/CTreeCtrlEx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QScreen>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

void Settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

using screenshot::Fail;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const screenshot::DialogTheme theme;
    if (argc < 2)
        return Fail("arguments: <screenshot file>");
    zirktest::DataFolder data(ZIRK_SOURCE_DIR "/samples/db/dbkey");
    CBankWrapper& bank = *CBankWrapper::Instance(0);
    if (bank.LoadDataBase(ZIRK_PROGRAM_DIR "/DB/reports.txt") != 1)
        return Fail("loading the MV220 sample database");

    auto set = std::make_shared<CAllFilterEx>(0);
    set->OpenFilters();
    auto editor = std::make_unique<CMessageFilterEditor>(bank, set, 0);
    // The main window's display font, as its configuration gives it.
    const CMainCommands::UiFont uiFont = CMainCommands::MakeUiFont(CXMLAdapter::Instance());
    QFont font(QString::fromStdString(uiFont.name));
    font.setPixelSize(uiFont.size);
    std::vector<std::string> messages;
    COmnitraceFilterDlg dialog(
        std::move(editor), [&messages](const std::string& text, const std::string&, INotifier::Icon) {
            messages.push_back(text);
        },
        &font);
    dialog.move(40, 40);
    dialog.show();
    Settle();
    if (dialog.IsBusy())
        return Fail("making the tree");

    // A click on the box of the second module of the tree.
    const auto& nodes = dialog.Editor().Tree().Nodes();
    int module = -1;
    int seen = 0;
    for (int node = 1; node < static_cast<int>(nodes.size()) && module < 0; ++node) {
        const auto& n = nodes[static_cast<size_t>(node)];
        if (!n.leaf && n.parent != COmnitraceFilterTree::kRoot && ++seen == 2)
            module = node;
    }
    if (module < 0)
        return Fail("finding a second module");
    QTreeWidgetItem* item = dialog.Item(module);
    dialog.Tree()->SetCheckEx(item, 0);
    emit dialog.Tree()->CheckChangedByUser(item);
    if (dialog.Editor().PassOf(module + 1) != 0) // the module's first message
        return Fail("hiding the module's messages");
    dialog.Tree()->scrollToItem(item);
    Settle();
    if (!messages.empty())
        return Fail(("a message: " + messages.front()).c_str());
    if (!screenshot::GrabFrame(&dialog, argv[1]))
        return Fail("saving the screenshot");
    return 0;
}

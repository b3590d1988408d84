// A small plug-in module with only a docking pane: LoadPane makes its window once and
// registers it on every call; it leaves the window to the host at shutdown. Built with the AT
// command pane's alignment unless another pane name and alignment are given.
#include "TestModuleProbe.h"

#include "ui/CModuleManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <stdexcept>

#define ZIRK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#ifdef ZIRK_TEST_PANE_NAME
constexpr const char* kPaneName = ZIRK_TEST_PANE_NAME;
constexpr auto kAlignment = static_cast<EPANE_ALIGNMENT>(ZIRK_TEST_PANE_ALIGNMENT);
#else
constexpr const char* kPaneName = "Test Pane";
// The value the AT command pane docks with.
constexpr auto kAlignment = static_cast<EPANE_ALIGNMENT>(0x5000);
#endif

TestModuleProbe* g_probe = nullptr;

void Note(const std::string& event)
{
    if (g_probe)
        g_probe->events.push_back(event);
}

// A command form, larger than the pane it goes into.
class CTestPaneWindow : public QWidget {
public:
    CTestPaneWindow()
    {
        setObjectName(QStringLiteral("TestPaneWindow"));
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("Port")), 0, 0);
        auto* port = new QComboBox;
        port->addItems({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")});
        grid->addWidget(port, 0, 1);
        grid->addWidget(new QPushButton(QStringLiteral("Open")), 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("Command")), 1, 0);
        grid->addWidget(new QLineEdit(QStringLiteral("AT+MVPCFG?")), 1, 1);
        grid->addWidget(new QPushButton(QStringLiteral("Send")), 1, 2);
        auto* reply = new QPlainTextEdit(QStringLiteral("AT+MVPCFG?\n+MVPCFG: \"logLevel\",3\nOK\n"));
        grid->addWidget(reply, 2, 0, 1, 3);
        grid->addWidget(new QCheckBox(QStringLiteral("Append CR LF")), 3, 0, 1, 3);
        resize(600, 420);
    }
    ~CTestPaneWindow() override { Note("~PaneWindow"); }
};

CModuleManager* g_manager = nullptr;
QPointer<CTestPaneWindow> g_window;

struct UnloadNote {
    ~UnloadNote() { Note("unload"); }
} g_unloadNote;

} // namespace

ZIRK_EXPORT void ZirkTestAttachProbe(TestModuleProbe* probe)
{
    g_probe = probe;
}

ZIRK_EXPORT int LoadPane(int)
{
    if (g_probe)
        ++g_probe->loadPane;
    Note("LoadPane");
    if (!g_manager)
        g_manager = new CModuleManager;
    if (!g_window)
        g_window = new CTestPaneWindow;
    const int result = g_manager->RegisterPane(g_window, kPaneName, nullptr, kAlignment, true, false);
    if (g_probe)
        g_probe->registerPaneResult = result;
    return 1;
}

ZIRK_EXPORT int Term(int)
{
    if (g_probe)
        ++g_probe->term;
    Note("Term");
    if (g_probe && g_probe->throwInTerm)
        throw std::runtime_error("the module failed to end");
    delete g_manager;
    g_manager = nullptr;
    return 1;
}

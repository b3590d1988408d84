// A small plug-in module with a view: its document template (with a menu of two popups), a
// toolbar, and a helper window it never deletes. Built twice, with and without Init; without
// it, the first LoadPane registers the template. Built as a graph viewer, its views record the
// graph requests they are sent ("+100 <layout> <series>") and take the graph's name as title.
#include "TestModuleProbe.h"

#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "ui/CModuleManager.h"
#include "ui/CUseCustomResource.h"
#include "ui/CWindowMessageMap.h"
#include "ui/IGraphViewRequests.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolBar>

#include <cstdio>
#include <memory>

#include <stdexcept>

#define ZIRK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kName = ZIRK_TEST_MODULE_NAME;
constexpr const char* kFile = ZIRK_TEST_MODULE_FILE;
constexpr unsigned kMenuId = 128;
constexpr unsigned kToolbarId = 130;

// Null until the test attaches its probe; events noted before that are dropped.
TestModuleProbe* g_probe = nullptr;

void Note(const std::string& event)
{
    if (g_probe)
        g_probe->events.push_back(event);
}

class CTestDoc : public CDocument {
public:
    // The title is set only after the base class has accepted the new document; if it refuses, the
    // failure is passed on and the title is left alone.
    bool OnNewDocument() override
    {
        if (!CDocument::OnNewDocument())
            return false;
        SetTitle(kName);
        return true;
    }
};

class CTestFrame : public QMainWindow {
public:
    ~CTestFrame() override { Note("~Frame"); }
};

class CTestView : public QPlainTextEdit, public IGraphViewRequests {
public:
    explicit CTestView(CDocument& doc) : m_doc(doc)
    {
        // Ties the graph requests to this view's OnShow methods. event() offers each event to this
        // map first and hands it to the text editor only when the map does not take it.
        IGraphViewRequests::BindMessages(m_messages, *this);
        setPlainText(QStringLiteral("%1 document\n\n00:00:01.250  PHY  rsrp=-88 dBm snr=12\n"
                                    "00:00:01.500  RRC  RRCConnectionReconfiguration\n"
                                    "00:00:01.750  NAS  Attach accept")
                         .arg(QString::fromStdString(doc.GetTitle().empty() ? kName : doc.GetTitle())));
        setReadOnly(true);
    }
    ~CTestView() override { Note("~View"); }

    LRESULT OnShowSeries(uint32_t layout, const std::string& series) override { return Show(100, layout, series); }
    // Joins the names with commas and no spaces, so {"rsrp", "snr"} is recorded as "rsrp,snr".
    LRESULT OnShowGroup(uint32_t layout, const std::vector<std::string>& list) override
    {
        std::string text;
        for (const std::string& item : list)
            text += (text.empty() ? "" : ",") + item;
        return Show(106, layout, text);
    }
    LRESULT OnShowApm(uint32_t layout, const std::string& name) override { return Show(107, layout, name); }

protected:
    bool event(QEvent* event) override { return m_messages.Dispatch(event) || QPlainTextEdit::event(event); }

private:
    // Common end of the three requests. Layout is written in hexadecimal: message 106 with layout
    // 26 and "rsrp,snr" notes "+106 1a rsrp,snr" and titles the document "rsrp", the part before
    // the first comma. The other messages use the whole text as title.
    LRESULT Show(int message, uint32_t layout, const std::string& text)
    {
        char line[256];
        // Cuts a line longer than 255 characters; the title below is taken from the uncut text.
        std::snprintf(line, sizeof line, "+%d %x %s", message, layout, text.c_str());
        Note(line);
        // The graph viewer's documents are named after their graph.
        m_doc.SetTitle(message == 106 ? text.substr(0, text.find(',')) : text);
        return 1;
    }

    CDocument& m_doc;
    CWindowMessageMap m_messages;
};

// A window the module keeps to itself and forgets to delete.
class CStrayWindow : public QWidget {
public:
    ~CStrayWindow() override { Note("~Stray"); }
};

// What the module holds between Init or the first LoadPane and Term. The QPointers turn null when
// someone else deletes the widget, so Term can tell whether the toolbar is still there.
struct ModuleState {
    CModuleManager manager;
    QPointer<QToolBar> toolbar;
    QPointer<CStrayWindow> stray;
};
ModuleState* g_state = nullptr;

// Made on first use, because a build without Init first needs it in LoadPane. A call after Term
// would make a new one.
ModuleState& State()
{
    if (!g_state)
        g_state = new ModuleState;
    return *g_state;
}

// Each call makes a fresh pair of menus without a parent, so whoever receives them has to own
// them.
std::vector<QMenu*> MakeMenu()
{
    auto* trace = new QMenu(QStringLiteral("&Trace"));
    trace->addAction(QStringLiteral("&Find..."));
    trace->addAction(QStringLiteral("&Go To Line..."));
    auto* marks = new QMenu(QStringLiteral("&Bookmarks"));
    marks->addAction(QStringLiteral("&Toggle"));
    return {trace, marks};
}

#ifdef ZIRK_TEST_WITH_INIT
bool LoadToolbar(unsigned resourceId, QToolBar& toolbar)
{
    if (resourceId != kToolbarId)
        return false;
    toolbar.setWindowTitle(QString::fromUtf8(kName));
    toolbar.addAction(QStringLiteral("Find"));
    toolbar.addAction(QStringLiteral("Mark"));
    return true;
}
#endif

void RegisterTemplate()
{
    ModuleState& state = State();
    // Init and every LoadPane come through here; this check keeps a second template from being
    // made once one is registered.
    if (state.manager.IsDocTemplateRegistered())
        return;
    // Lives until the function returns, so it spans both the making and the registering of the
    // template.
    CUseCustomResource resources(kFile, __FILE__, __LINE__);
    CDocumentTemplate* tpl = CDocumentTemplate::Create<CTestDoc, CTestFrame, CTestView>(kMenuId, kFile, kName);
    tpl->SetMenuFactory(MakeMenu);
    // A refused template still belongs to this function and is deleted here.
    if (!state.manager.RegisterDocTpl(tpl))
        delete tpl;
}

// A static object's destructor runs when the library is unloaded, which is how the test sees the
// unload and its place among the other events. It still writes through g_probe, so the probe must
// outlive the library.
struct UnloadNote {
    ~UnloadNote() { Note("unload"); }
} g_unloadNote;

} // namespace

ZIRK_EXPORT void ZirkTestAttachProbe(TestModuleProbe* probe)
{
    g_probe = probe;
}

#ifdef ZIRK_TEST_WITH_INIT
// Returns 1 only when the toolbar was registered. On 0 the template registration and the stray
// window stay as they are.
ZIRK_EXPORT int Init(int)
{
    if (g_probe)
        ++g_probe->init;
    Note("Init");
    ModuleState& state = State();
    RegisterTemplate();
    // Set before RegisterToolBar, which is given only the id; LoadToolbar holds the title and
    // actions that go with it.
    state.manager.SetToolbarLoader(LoadToolbar);
    QToolBar* toolbar = nullptr;
    if (state.manager.RegisterToolBar(kToolbarId, toolbar))
        state.toolbar = toolbar;
    else
        delete toolbar;
    state.stray = new CStrayWindow;
    return state.toolbar ? 1 : 0;
}
#endif

ZIRK_EXPORT int LoadPane(int)
{
    if (g_probe)
        ++g_probe->loadPane;
    Note("LoadPane");
    RegisterTemplate();
    return 1;
}

ZIRK_EXPORT int Term(int)
{
    if (g_probe)
        ++g_probe->term;
    Note("Term");
    // Throws after the call is recorded but before any cleanup, so g_state and its toolbar are
    // still there afterwards.
    if (g_probe && g_probe->throwInTerm)
        throw std::runtime_error("the module failed to end");
    // The toolbar goes first, since unregistering it needs the manager that dies with g_state. A
    // toolbar already deleted elsewhere reads as null and is skipped.
    if (g_state && g_state->toolbar) {
        g_state->manager.UnRegisterToolBar(g_state->toolbar);
        delete g_state->toolbar.data();
    }
    delete g_state;
    // Lets a repeated Term pass through without deleting twice.
    g_state = nullptr;
    return 1;
}

ZIRK_EXPORT void ImportLog()
{
    if (g_probe)
        ++g_probe->importLog;
    Note("ImportLog");
}

#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocument;
class QMdiSubWindow;
class QMenu;
class QWidget;

// A plug-in module's multiple-document template. Registered through the module's
// CModuleManager, it builds the menu shown while one of its documents is active from the main
// window's menu (WM_USER+101) and the module's own menu, and opens the module's documents as
// tabs of the main window with the module's resources current. A frame is the widget around
// the view (a QMainWindow when it has bars of its own); it opens in its own tab.
class CDocumentTemplate {
public:
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<QWidget*()>;
    using ViewFactory = std::function<QWidget*(CDocument&)>;
    // The module's own top-level popups, parentless; the template keeps them.
    using MenuFactory = std::function<std::vector<QMenu*>()>;

    CDocumentTemplate(unsigned resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view,
                      std::string moduleFile, std::string templateName);
    // The template of three classes: Doc and Frame default-constructible, View(CDocument&).
    template <class Doc, class Frame, class View>
    static CDocumentTemplate* Create(unsigned resourceId, std::string moduleFile, std::string templateName)
    {
        return new CDocumentTemplate(
            resourceId, [] { return static_cast<CDocument*>(new Doc); },
            [] { return static_cast<QWidget*>(new Frame); },
            [](CDocument& doc) { return static_cast<QWidget*>(new View(doc)); }, std::move(moduleFile),
            std::move(templateName));
    }
    virtual ~CDocumentTemplate();
    CDocumentTemplate(const CDocumentTemplate&) = delete;
    CDocumentTemplate& operator=(const CDocumentTemplate&) = delete;

    // Builds the shared menu: the main menu's first entry, the module's own entries, then the
    // main menu's last three. Run once, when the template is added to the application.
    virtual void LoadTemplate();
    // A new document in a new frame; with a path it is opened from that file. Null on failure.
    CDocument* OpenNewDocument(const char* path, const char* title, int makeVisible);
    // Closes every document's frames and deletes the documents.
    void CloseAllDocuments();

    std::vector<CDocument*> GetDocuments() const;
    // The document one of whose views lies in the frame (the tab or the widget in it).
    CDocument* FindDocument(const QWidget* frame) const;
    unsigned ResourceId() const { return m_resourceId; }
    const std::string& ModuleFileName() const { return m_moduleFile; }
    const std::string& TemplateName() const { return m_templateName; }
    int UntitledCount() const { return m_untitledCount; }
    // The menu shown while one of the documents is active: its actions are the menu bar's
    // entries. Null before LoadTemplate.
    QMenu* SharedMenu() const { return m_sharedMenu.get(); }
    void SetMenuFactory(MenuFactory factory) { m_menuFactory = std::move(factory); }

    // The tab that holds a view, or null.
    static QMdiSubWindow* ParentFrame(const QWidget* view);
    // Copies the source's entries to the destination; at top level only the first and the
    // last three popups. Popups and commands are shared, not duplicated.
    static void CloneMenu(const QMenu* source, QMenu* destination, bool topLevel);
    // Adds the source's entries to the destination, in insert mode each just before the
    // destination's last three entries.
    static void AppendMenu(QMenu* destination, const QMenu* source, bool insert);

private:
    friend class CDocument;
    QMdiSubWindow* CreateNewFrame(CDocument& doc);
    void InitialUpdateFrame(QMdiSubWindow* frame, int makeVisible);
    void DestroyFrame(QMdiSubWindow* frame, CDocument* doc);
    void RemoveDocument(CDocument* doc);

    unsigned m_resourceId;
    DocumentFactory m_createDocument;
    FrameFactory m_createFrame;
    ViewFactory m_createView;
    MenuFactory m_menuFactory;
    std::string m_moduleFile;
    std::string m_templateName;
    std::vector<std::unique_ptr<CDocument>> m_documents;
    std::unique_ptr<QMenu> m_sharedMenu;
    std::vector<std::unique_ptr<QMenu>> m_ownMenus;
    int m_untitledCount = 0;
};

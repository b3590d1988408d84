/*
 * Opens documents as tabs, holds them until their last view goes and builds the menu shared by
 * them. OpenNewDocument makes the document, then frame and view, puts the document into
 * m_documents and only then loads or initialises it; a failure after that point is undone by
 * DestroyFrame. A document ended by its last view and one ended by DestroyFrame both pass through
 * RemoveDocument, which ignores a document it no longer holds. CloseAllDocuments goes another way:
 * it empties the list first and cuts the views loose before deleting their tabs.
 */
#include "CDocumentTemplate.h"

#include "CDocument.h"

#include "core/CNotifierHost.h"
#include "ui/CUseCustomResource.h"
#include "ui/CWindowMessageEvent.h"
#include "ui/IMainWindowHost.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kFailedToCreateDoc = "Failed to create empty document.";

void ReportFailedToCreate()
{
    CNotifierHost::Instance().Show(kFailedToCreateDoc, "ZIRK", INotifier::Error);
}

QMenu* MainWindowMenu()
{
    IMainWindowHost* host = IMainWindowHost::Current();
    if (!host || !host->MessageTarget())
        return nullptr;
    // The reply is a number that carries the menu's pointer. If it is null, CloneMenu copies
    // nothing and the shared menu holds just the module's entries.
    return reinterpret_cast<QMenu*>(SendWindowMessage(host->MessageTarget(), WM_MAINFRM_GETMENU));
}

} // namespace

CDocumentTemplate::CDocumentTemplate(unsigned resourceId, DocumentFactory document, FrameFactory frame,
                                     ViewFactory view, std::string moduleFile, std::string templateName)
    : m_resourceId(resourceId),
      m_createDocument(std::move(document)),
      m_createFrame(std::move(frame)),
      m_createView(std::move(view)),
      m_moduleFile(std::move(moduleFile)),
      m_templateName(std::move(templateName))
{
}

CDocumentTemplate::~CDocumentTemplate()
{
    // Destroying m_documents alone would leave the tabs open, since a document's destructor merely
    // detaches its views.
    CloseAllDocuments();
}

void CDocumentTemplate::LoadTemplate()
{
    // The module's own menu, made while the module's resources are current.
    std::vector<QMenu*> own = m_menuFactory ? m_menuFactory() : std::vector<QMenu*>{};
    m_ownMenus.clear();
    for (QMenu* menu : own)
        m_ownMenus.emplace_back(menu);

    CUseCustomResource program(CUseCustomResource::ProgramFileName(), __FILE__, __LINE__);
    m_sharedMenu = std::make_unique<QMenu>();
    CloneMenu(MainWindowMenu(), m_sharedMenu.get(), true);
    if (!m_ownMenus.empty()) {
        // A temporary list for AppendMenu. Each action belongs to its own popup in m_ownMenus, so
        // it survives the end of this menu.
        QMenu ownMenu;
        for (const auto& menu : m_ownMenus)
            ownMenu.addAction(menu->menuAction());
        AppendMenu(m_sharedMenu.get(), &ownMenu, true);
    }
}

void CDocumentTemplate::CloneMenu(const QMenu* source, QMenu* destination, bool topLevel)
{
    if (!source || !destination)
        return;
    const QList<QAction*> entries = source->actions();
    const int count = static_cast<int>(entries.size());
    for (int position = 0; position < count; ++position) {
        QAction* entry = entries[position];
        // With six popups count - 3 is 3, so positions 1 and 2 are dropped and 0, 3, 4 and 5 stay.
        // With four or fewer nothing is dropped. Separators and plain commands stay wherever they
        // are.
        if (topLevel && entry->menu() && position > 0 && position < count - 3)
            continue;
        destination->addAction(entry);
    }
}

void CDocumentTemplate::AppendMenu(QMenu* destination, const QMenu* source, bool insert)
{
    if (!source || !destination)
        return;
    for (QAction* entry : source->actions()) {
        // Read again for each entry, because the destination grows. With four entries the first
        // goes in at position 1; there are then five, so the next goes in at 2, behind it, and the
        // source order is kept. Fewer than three entries give a negative position, and the entry
        // is appended.
        const QList<QAction*> current = destination->actions();
        const int position = static_cast<int>(current.size()) - 3;
        if (insert && position >= 0 && position < current.size())
            destination->insertAction(current[position], entry);
        else
            destination->addAction(entry);
    }
}

CDocument* CDocumentTemplate::OpenNewDocument(const char* path, const char* title, int makeVisible)
{
    CUseCustomResource resources(m_moduleFile, __FILE__, __LINE__);
    // Owns the document until it joins m_documents, so a return before that deletes it.
    std::unique_ptr<CDocument> created(m_createDocument ? m_createDocument() : nullptr);
    if (!created) {
        ReportFailedToCreate();
        return nullptr;
    }
    CDocument* doc = created.get();
    // Set before the frame is made, so the view's constructor can already reach the template
    // through the document.
    doc->m_template = this;
    QMdiSubWindow* frame = CreateNewFrame(*doc);
    if (!frame) {
        ReportFailedToCreate();
        return nullptr;
    }
    // Must come before opening: DestroyFrame and a dying last view end the document by removing it
    // from this list.
    m_documents.push_back(std::move(created));

    // With a path the title argument is not used, and neither the embedded flag nor the untitled
    // count is touched here.
    if (path) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool opened = doc->OnOpenDocument(path);
        if (opened)
            doc->SetPathName(path);
        QApplication::restoreOverrideCursor();
        if (!opened) {
            DestroyFrame(frame, doc);
            return nullptr;
        }
        InitialUpdateFrame(frame, makeVisible);
        return doc;
    }

    // Title and embedded flag are set before OnNewDocument, so an override can read them, and a
    // title it sets itself wins.
    if (title && *title)
        doc->SetTitle(title);
    if (!makeVisible)
        doc->SetEmbedded(true);
    if (!doc->OnNewDocument()) {
        DestroyFrame(frame, doc);
        return nullptr;
    }
    ++m_untitledCount;
    InitialUpdateFrame(frame, makeVisible);
    return doc;
}

QMdiSubWindow* CDocumentTemplate::CreateNewFrame(CDocument& doc)
{
    IMainWindowHost* host = IMainWindowHost::Current();
    QMdiArea* area = host ? host->DocumentArea() : nullptr;
    if (!area || !m_createFrame || !m_createView)
        return nullptr;
    QWidget* frame = m_createFrame();
    if (!frame)
        return nullptr;
    QWidget* view = m_createView(doc);
    if (!view) {
        // The frame has not been handed to the area yet, so it has to be deleted here.
        delete frame;
        return nullptr;
    }
    // Either way the view becomes a child of the frame, and the frame then goes into the tab.
    // Deleting the tab therefore deletes the view, and ParentFrame can climb from view to tab.
    if (auto* window = qobject_cast<QMainWindow*>(frame)) {
        window->setCentralWidget(view);
    } else {
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    QMdiSubWindow* tab = area->addSubWindow(frame);
    // A title set earlier, for instance in the document's constructor, had no tab to reach,
    // because the view joins the document's list just below.
    tab->setWindowTitle(QString::fromStdString(doc.GetTitle()));
    doc.AddView(view);
    return tab;
}

void CDocumentTemplate::InitialUpdateFrame(QMdiSubWindow* frame, int makeVisible)
{
    if (!makeVisible)
        return;
    frame->show();
    if (QMdiArea* area = frame->mdiArea())
        area->setActiveSubWindow(frame);
}

void CDocumentTemplate::DestroyFrame(QMdiSubWindow* frame, CDocument* doc)
{
    delete frame; // the last view goes with it, and an auto-delete document with that
    RemoveDocument(doc);
}

void CDocumentTemplate::RemoveDocument(CDocument* doc)
{
    // After DestroyFrame has deleted the tab, doc may already be gone, so the pointer is compared
    // and not followed.
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
                           [doc](const std::unique_ptr<CDocument>& held) { return held.get() == doc; });
    if (it == m_documents.end())
        return;
    // Taken out of the list before it is destroyed at the end of the function, so its destructor
    // runs when the list no longer holds it.
    std::unique_ptr<CDocument> gone = std::move(*it);
    m_documents.erase(it);
}

void CDocumentTemplate::CloseAllDocuments()
{
    std::vector<std::unique_ptr<CDocument>> documents = std::move(m_documents);
    m_documents.clear();
    for (const auto& doc : documents) {
        // Guarded pointers, because two views may share one tab: deleting it once clears the other
        // entry, and deleting null does nothing.
        std::vector<QPointer<QWidget>> frames;
        for (QWidget* view : doc->GetViews()) {
            QWidget* frame = ParentFrame(view);
            frames.emplace_back(frame ? frame : view);
        }
        // Otherwise the deletions below would come back through OnViewDestroyed. The documents
        // themselves live until the function returns, so a view's destructor can still use its
        // document.
        doc->DetachViews();
        for (const QPointer<QWidget>& frame : frames)
            delete frame.data();
    }
}

std::vector<CDocument*> CDocumentTemplate::GetDocuments() const
{
    std::vector<CDocument*> documents;
    for (const auto& doc : m_documents)
        documents.push_back(doc.get());
    return documents;
}

CDocument* CDocumentTemplate::FindDocument(const QWidget* frame) const
{
    if (!frame)
        return nullptr;
    for (const auto& doc : m_documents) {
        for (QWidget* view : doc->GetViews()) {
            QMdiSubWindow* tab = ParentFrame(view);
            if (tab && (tab == frame || tab->widget() == frame))
                return doc.get();
        }
    }
    return nullptr;
}

QMdiSubWindow* CDocumentTemplate::ParentFrame(const QWidget* view)
{
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* tab = qobject_cast<QMdiSubWindow*>(w))
            return tab;
    }
    return nullptr;
}

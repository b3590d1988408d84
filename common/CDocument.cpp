/*
 * Keeps the list of a document's views and ends the document when that list runs empty. AddView
 * ties each entry to the view's destroyed signal, and the handler drops the entry and may have the
 * template delete the document. DetachViews cuts these ties, so views that outlive the document no
 * longer call into it.
 */
#include "CDocument.h"

#include "CDocumentTemplate.h"

#include <QMdiSubWindow>
#include <QWidget>

#include <fstream>

CDocument::~CDocument()
{
    DetachViews();
}

bool CDocument::OnNewDocument()
{
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

void CDocument::SetTitle(const std::string& title)
{
    m_title = title;
    for (const ViewEntry& entry : m_views) {
        if (QMdiSubWindow* frame = CDocumentTemplate::ParentFrame(entry.view))
            frame->setWindowTitle(QString::fromStdString(title));
    }
}

QWidget* CDocument::GetFirstView() const
{
    return m_views.empty() ? nullptr : m_views.front().view;
}

std::vector<QWidget*> CDocument::GetViews() const
{
    std::vector<QWidget*> views;
    for (const ViewEntry& entry : m_views)
        views.push_back(entry.view);
    return views;
}

void CDocument::AddView(QWidget* view)
{
    if (!view)
        return;
    ViewEntry entry{view, {}};
    // The document is no QObject, so Qt cannot drop this connection when it dies; the kept handle
    // lets DetachViews do that.
    entry.destroyed = QObject::connect(view, &QObject::destroyed, [this](QObject* gone) { OnViewDestroyed(gone); });
    m_views.push_back(entry);
}

void CDocument::OnViewDestroyed(QObject* view)
{
    std::erase_if(m_views, [view](const ViewEntry& entry) { return entry.view == view; });
    // The template deletes this document: nothing may follow.
    if (m_views.empty() && m_autoDelete && m_template)
        m_template->RemoveDocument(this);
}

void CDocument::DetachViews()
{
    for (ViewEntry& entry : m_views)
        QObject::disconnect(entry.destroyed);
    m_views.clear();
}

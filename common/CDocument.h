#pragma once
#include <QMetaObject>

#include <string>
#include <vector>

class CDocumentTemplate;
class QObject;
class QWidget;

// Base of a module's documents: title, path and views. A document opened through its
// template is deleted with its last view (auto-delete) and belongs to the template meanwhile.
class CDocument {
public:
    CDocument() = default;
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // A new, empty document; false stops the opening.
    virtual bool OnNewDocument();
    // Opens the document from a file; the base only checks that the file can be read.
    virtual bool OnOpenDocument(const std::string& path);

    const std::string& GetTitle() const { return m_title; }
    // Also the caption of the document's frames.
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_pathName; }
    void SetPathName(const std::string& path) { m_pathName = path; }
    bool IsEmbedded() const { return m_embedded; }
    void SetEmbedded(bool embedded) { m_embedded = embedded; }
    bool IsAutoDelete() const { return m_autoDelete; }
    void SetAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }
    CDocumentTemplate* GetDocTemplate() const { return m_template; }

    QWidget* GetFirstView() const;
    std::vector<QWidget*> GetViews() const;
    // Adds a view; the document forgets it when the view is destroyed.
    void AddView(QWidget* view);

private:
    friend class CDocumentTemplate;
    struct ViewEntry {
        QWidget* view;
        QMetaObject::Connection destroyed;
    };
    void OnViewDestroyed(QObject* view);
    void DetachViews();

    CDocumentTemplate* m_template = nullptr;
    std::string m_title;
    std::string m_pathName;
    bool m_embedded = false;
    bool m_autoDelete = true;
    std::vector<ViewEntry> m_views;
};

#pragma once
#include <QDockWidget>

#include <string>
#include <vector>

class CNvmImageBrowser;
struct NvmDecodeRequest;
class CSuePane;
class IFileDialogs;
class INotifier;
class QTreeWidget;
class QTreeWidgetItem;

// The log viewer's NVM file pane: the files of a device file-system image in a tree under
// "fs_root" (white on the list's dark background). "&Open FS" asks for an image and lists it
// through the browser; a click on a file has the browser extract it, and the structure pane
// decodes what it asks for. Messages go to the notifier. User-interface thread.
class CNvmFilePane : public QDockWidget {
    Q_OBJECT
public:
    CNvmFilePane(CNvmImageBrowser& browser, IFileDialogs& dialogs, INotifier& notifier, QWidget* parent = nullptr);

    // The pane that shows decoded files; not owned.
    void SetStructPane(CSuePane* pane) { m_structPane = pane; }
    // Empties the tree, puts the names under "fs_root" (sorted), opens the root, and empties
    // the structure pane.
    void FillFileTree(const std::vector<std::string>& names);
    void SetTreeFont(const QFont* font);
    // "&Open FS": asks for an image and has the browser list it on its thread; true when an
    // image was chosen. The tree changes when a listing with names comes back.
    bool OpenFs();
    // A click on a file of the tree (not the root): extracted on the browser's thread, then
    // decoded here.
    void OpenFile(const std::string& name);
    QTreeWidget& Tree() const { return *m_tree; }

private:
    void OnItemClicked(QTreeWidgetItem* item);
    void ShowListing(const std::vector<std::string>& names, const std::string& message);
    void Decode(const NvmDecodeRequest& request);
    void Show(const std::string& message);

    CNvmImageBrowser& m_browser;
    IFileDialogs& m_dialogs;
    INotifier& m_notifier;
    CSuePane* m_structPane = nullptr;
    QTreeWidget* m_tree;
};

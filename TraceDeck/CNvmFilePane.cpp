/*
 * Shows the files of a file-system image as a tree and sends a clicked file on for decoding. The
 * browser does the listing and extraction and answers through callbacks: OpenFs leads to
 * ShowListing, and a click leads through OpenFile to Decode. The constructor gives the browser a
 * poster made for this pane before any request is sent.
 */
#include "CNvmFilePane.h"

#include "COmnitraceListCtrl.h"
#include "CSuePane.h"
#include "IFileDialogs.h"
#include "core/CNvmImageBrowser.h"
#include "core/INotifier.h"
#include "ui/CQueuedPoster.h"

#include <QHeaderView>
#include <QTreeWidget>

CNvmFilePane::CNvmFilePane(CNvmImageBrowser& browser, IFileDialogs& dialogs, INotifier& notifier, QWidget* parent)
    : QDockWidget(parent), m_browser(browser), m_dialogs(dialogs), m_notifier(notifier), m_tree(new QTreeWidget(this))
{
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setSortingEnabled(false);
    QPalette colours = m_tree->palette();
    colours.setColor(QPalette::Base, ToQColor(COmnitraceListCtrl::kBackColor));
    colours.setColor(QPalette::Text, Qt::white);
    m_tree->setPalette(colours);
    setWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnItemClicked(item); });
    m_browser.SetPoster(CQueuedPoster::For(this));
}

void CNvmFilePane::FillFileTree(const std::vector<std::string>& names)
{
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, {QStringLiteral("fs_root")});
    for (const std::string& name : names)
        new QTreeWidgetItem(root, {QString::fromStdString(name)});
    root->sortChildren(0, Qt::AscendingOrder);
    root->setExpanded(true);
    // The structure pane may still show a file from the previous image.
    if (m_structPane)
        m_structPane->Clear();
}

void CNvmFilePane::SetTreeFont(const QFont* font)
{
    if (!font)
        return;
    m_tree->setFont(*font);
    QPalette colours = m_tree->palette();
    colours.setColor(QPalette::Text, Qt::white);
    m_tree->setPalette(colours);
}

bool CNvmFilePane::OpenFs()
{
    const std::string image = m_dialogs.OpenFileName(this, "Open", "lfs Files (*.fs);;all Files (*)", "lfs");
    // An empty path means no file was chosen, and the tree stays as it is.
    if (image.empty())
        return false;
    m_browser.OpenImageLater(image, [this](const CNvmImageBrowser::Listing& listing) {
        ShowListing(listing.names, listing.message);
    });
    return true;
}

void CNvmFilePane::ShowListing(const std::vector<std::string>& names, const std::string& message)
{
    // A message takes precedence over names. Both a message and an empty listing leave the
    // previous tree in place, and only a listing with names makes the panes visible.
    if (!message.empty()) {
        Show(message);
        return;
    }
    if (names.empty())
        return;
    FillFileTree(names);
    show();
    if (m_structPane)
        m_structPane->show();
}

void CNvmFilePane::OnItemClicked(QTreeWidgetItem* item)
{
    // The root is the one item without a parent, so clicking it asks for nothing; its children
    // carry the file names.
    if (item && item->parent())
        OpenFile(item->text(0).toStdString());
}

void CNvmFilePane::OpenFile(const std::string& name)
{
    m_browser.ClickLater(name, [this](const NvmDecodeRequest& request) { Decode(request); });
}

void CNvmFilePane::Decode(const NvmDecodeRequest& request)
{
    switch (request.kind) {
    case NvmDecodeRequest::Message:
        Show(request.message);
        break;
    case NvmDecodeRequest::Structure:
        // The pointer leads into the request's own buffer and is good only as long as the request
        // lives. Without a structure pane the data is dropped.
        if (m_structPane)
            m_structPane->OpenStructName(request.name, request.data.data(), static_cast<int>(request.data.size()));
        break;
    case NvmDecodeRequest::NvmRecords:
        if (m_structPane)
            m_structPane->OpenAlterNvmStruct(request.name, request.data.data(), static_cast<int>(request.data.size()));
        break;
    case NvmDecodeRequest::None:
        break;
    }
}

void CNvmFilePane::Show(const std::string& message)
{
    m_notifier.ShowMessage(message, "TraceDeck", INotifier::Warning);
}

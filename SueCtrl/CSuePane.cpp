/*
 * Joins a structure document, its tree view and a notice label in one dock pane. An open or a
 * clear first ends a running edit, then lets the document change its rows, which the tree follows,
 * and last refreshes the notice from the document. Menu actions only emit their ids; copying and
 * saving are separate calls for the owner to make. Saving hands the lines to the document's thread
 * and reports a failure later through the notifier.
 */
#include "CSuePane.h"

#include "CSueTreeCtrl.h"
#include "core/INotifier.h"
#include "ui/CQueuedPoster.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QColor kPaneBack(71, 85, 105);

// Restores the cursor on every way out of an open. Copies are barred because each destructor pops
// one entry off Qt's cursor stack, and a second pop would undo someone else's.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CSuePane::CSuePane(CSueDataManager& manager, INotifier& notifier, QWidget* parent)
    : QDockWidget(parent), m_document(manager), m_notifier(notifier),
      m_tree(new CSueTreeCtrl(m_document.Rows(), this)), m_notice(new QLabel(this)), m_menu(new QMenu(this))
{
    QPalette colours = m_tree->palette();
    colours.setColor(QPalette::Base, kPaneBack);
    colours.setColor(QPalette::Window, kPaneBack);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::white);
    m_tree->setPalette(colours);
    m_notice->setPalette(colours);
    // A label does not paint its own background by default, so the slate colour would not show
    // without this.
    m_notice->setAutoFillBackground(true);
    m_notice->setWordWrap(true);
    m_notice->setMargin(4);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->hide();
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_notice);
    layout->addWidget(m_tree, 1);
    setWidget(body);

    const struct {
        Command command;
        const char* text;
    } items[] = {{HexadecimalDisplay, "&Hexadecimal Display"}, {EditMode, "&Edit Mode"}, {Copy, "&Copy"},
                 {SaveText, "&Save As Text"}};
    for (const auto& item : items) {
        if (item.command == Copy)
            m_menu->addSeparator();
        const Command command = item.command;
        connect(m_menu->addAction(item.text), &QAction::triggered, this,
                [this, command] { emit CommandRequested(command); });
    }
    m_document.SetPoster(CQueuedPoster::For(this));
}

CSuePane::~CSuePane()
{
    // The tree shows the document's rows: it goes first.
    delete m_tree;
}

int CSuePane::OpenStructName(const std::string& name, const uint8_t* data, int length)
{
    const WaitCursor wait;
    // An open editor remembers a row number, which could mean another row once the open replaces
    // the list.
    m_tree->EndEdit();
    const int result = m_document.OpenStructName(name, data, length);
    ShowNotice();
    return result;
}

void CSuePane::OpenAlterNvmStruct(const std::string& name, const uint8_t* data, int length)
{
    const WaitCursor wait;
    m_tree->EndEdit();
    m_document.OpenAlterNvmStruct(name, data, length);
    ShowNotice();
}

void CSuePane::Clear()
{
    m_tree->EndEdit();
    m_document.Clear();
    ShowNotice();
}

void CSuePane::ShowNotice()
{
    m_notice->setText(QString::fromStdString(m_document.Notice()));
    m_notice->setVisible(!m_document.Notice().empty());
}

bool CSuePane::CopyToClipboard(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(QString::fromStdString(text));
    return true;
}

bool CSuePane::CopySelectedRow()
{
    const std::string text = m_tree->GetSelectedText();
    return !text.empty() && CopyToClipboard(text);
}

bool CSuePane::HasLines()
{
    // Shows the warning itself, so callers just return.
    if (!m_document.TextLines().empty())
        return true;
    m_notifier.ShowMessage("Can't get tree item data or tree is null!", "ZIRK", INotifier::Warning);
    return false;
}

void CSuePane::SaveAsText()
{
    if (!HasLines())
        return;
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter("Text Files (*.txt)");
    dialog.setDefaultSuffix("txt");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // SaveAsTextTo checks for lines again, since the dialog's own event loop may have let the tree
    // change meanwhile.
    SaveAsTextTo(dialog.selectedFiles().front().toStdString());
}

bool CSuePane::SaveAsTextTo(const std::string& path)
{
    if (!HasLines())
        return false;
    // The callback can run after this method has returned, so it owns a copy of the path; true
    // below means only that the save was started.
    m_document.SaveLinesLater(path, m_document.TextLines(), [this, path](bool ok, int code, const std::string&) {
        if (ok)
            return;
        char text[1024];
        // A message longer than 1023 characters is cut, not overrun.
        std::snprintf(text, sizeof text, "Create file %s failed! code : %d", path.c_str(), code);
        m_notifier.ShowMessage(text, "ZIRK", INotifier::Error);
    });
    return true;
}

void CSuePane::contextMenuEvent(QContextMenuEvent* event)
{
    if (!hasFocus())
        setFocus();
    // popup returns at once; a choice arrives later through the action's triggered signal.
    m_menu->popup(event->globalPos());
}

/*
 * Shows a search's hits as table rows and lets the user jump to one, bookmark some or all, or save
 * them as CSV. The hits stay in the shared CFoundResults; the owner reports each change through
 * ResultsReset or ResultAdded, the model passes it to the table, and the model's signals refresh
 * the count and the column widths. User actions take row numbers as indexes into the results, so
 * pending rows are flushed before the selection is read. Jumping and bookmarking end in the
 * owner's handlers, and do nothing while those are unset.
 */
#include "CDlgFoundResultList.h"

#include "CFoundResultsModel.h"
#include "IFileDialogs.h"
#include "core/CFoundResults.h"
#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/ColorRef.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>

#include <algorithm>
#include <ctime>

CDlgFoundResultList::CDlgFoundResultList(CFoundResults& results, INotifier& notifier, IFileDialogs& files,
                                         const WorkerSinkFactory& sinks, QWidget* parent)
    : CThemedDialog(parent), m_results(results), m_notifier(notifier), m_files(files), m_saver(sinks),
      m_list(new QTableView(this)), m_model(new CFoundResultsModel(results, this)),
      m_btnBookmarkAll(new CColorButton(QStringLiteral("Bookmark All"), this)),
      m_btnBookmarkOne(new CColorButton(QStringLiteral("Bookmark One"), this)),
      m_btnSave(new CColorButton(QStringLiteral("Save As"), this)),
      m_countTitle(new QLabel(QStringLiteral("Count:"), this)), m_count(new QLabel(QStringLiteral("0"), this))
{
    setWindowTitle(QStringLiteral("Find  Results"));
    setModal(false);
    setSizeGripEnabled(true);
    SetDark(true);
    setMinimumSize(kMinWidth, kMinHeight);
    m_list->setObjectName(QStringLiteral("3002"));
    m_list->setModel(m_model);
    // SelectedRows depends on this: Qt's selectedRows() lists only rows in which every column is
    // selected.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A table row's number is used directly as an index into m_results, so the view must not
    // reorder the rows.
    m_list->setSortingEnabled(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    // FitColumns falls back on these 200 pixels for a column without a width of its own.
    m_list->horizontalHeader()->setDefaultSectionSize(200);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setStyleSheet(QStringLiteral("QTableView { background-color: %1; color: #FFFFFF; }")
                              .arg(ToQColor(kListBack).name()));
    m_btnBookmarkAll->setObjectName(QStringLiteral("3005"));
    m_btnBookmarkOne->setObjectName(QStringLiteral("3034"));
    m_btnSave->setObjectName(QStringLiteral("3035"));
    m_count->setObjectName(QStringLiteral("3007"));
    connect(m_btnBookmarkAll, &QPushButton::clicked, this, &CDlgFoundResultList::OnBookmarkAll);
    connect(m_btnBookmarkOne, &QPushButton::clicked, this, &CDlgFoundResultList::OnBookmarkOne);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgFoundResultList::OnSaveAs);
    // Qt delivers an item view's mouse events to its viewport, so a filter on the table itself
    // would miss the double clicks.
    m_list->viewport()->installEventFilter(this);
    // Counts the model's rows, not m_results, so the number changes together with the rows the
    // list announces.
    const auto count = [this] { m_count->setText(QString::number(m_model->rowCount())); };
    connect(m_model, &QAbstractItemModel::modelReset, this, count);
    // A reset can bring other columns, so the widths are applied again. SetColumnWidths only
    // stores them; they show after this signal or a SetListFont call.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CDlgFoundResultList::FitColumns);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, count);
    resize(kMinWidth + 100, kMinHeight + 60);
}

CDlgFoundResultList::~CDlgFoundResultList() = default;

void CDlgFoundResultList::SetListFont(const QFont* font)
{
    const QFont chosen = font ? *font : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_list->setFont(chosen);
    // The row height does not follow the font by itself; a font 16 pixels high gives rows of 20.
    m_list->verticalHeader()->setDefaultSectionSize(QFontMetrics(chosen).height() + 4);
    FitColumns();
}

// The log list's widths, each widened to show its whole title in the header's font.
void CDlgFoundResultList::FitColumns()
{
    QHeaderView* header = m_list->horizontalHeader();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // A missing, zero or negative width means the default. With widths {120, 0}, three columns
        // and titles needing 150, the columns get 150, 200 and 200; the last one may be stretched
        // further.
        const auto given = static_cast<size_t>(column) < m_widths.size() ? m_widths[static_cast<size_t>(column)] : 0;
        m_list->setColumnWidth(column, std::max(given > 0 ? given : header->defaultSectionSize(),
                                                header->sectionSizeHint(column)));
    }
}

void CDlgFoundResultList::Box(const std::string& text)
{
    m_notifier.ShowMessage(text, "TraceDeck", INotifier::Information);
}

void CDlgFoundResultList::ResultsReset()
{
    m_model->Reset();
}

void CDlgFoundResultList::ResultAdded(size_t position)
{
    m_model->Added(position);
}

std::vector<size_t> CDlgFoundResultList::SelectedRows()
{
    // Rows still to be announced move the selected ones: the list's rows are the results' after.
    m_model->Flush();
    std::vector<size_t> rows;
    if (const QItemSelectionModel* selection = m_list->selectionModel())
        for (const QModelIndex& index : selection->selectedRows())
            rows.push_back(static_cast<size_t>(index.row()));
    // Qt promises no order for the selected rows. Sorting makes front() the topmost hit and hands
    // bookmarks over in list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CDlgFoundResultList::OnDoubleClick()
{
    const std::vector<size_t> rows = SelectedRows();
    // This runs queued after the click, so the results may have been emptied meanwhile. With rows
    // 3 and 7 selected, the jump goes to row 3.
    if (rows.empty() || rows.front() >= m_results.Size())
        return;
    if (m_onGoto)
        m_onGoto(m_results.At(rows.front()).Number());
}

void CDlgFoundResultList::Bookmark(const std::vector<size_t>& rows)
{
    // The box appears only when a handler is set and returns false; an empty request list or an
    // unset handler ends silently. The requests are moved out, so they must not be used after the
    // call.
    std::vector<BookmarkRequest> requests = m_results.Requests(rows);
    if (!requests.empty() && m_addBookmarks && !m_addBookmarks(std::move(requests)))
        Box("Add bookmark failed!");
}

void CDlgFoundResultList::OnBookmarkOne()
{
    const std::vector<size_t> rows = SelectedRows();
    if (rows.empty()) {
        Box("Please select at lease one message!");
        return;
    }
    Bookmark(rows);
}

void CDlgFoundResultList::OnBookmarkAll()
{
    if (m_results.Size() == 0) {
        Box("There is no message in dialog!");
        return;
    }
    std::vector<size_t> rows(m_results.Size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    Bookmark(rows);
}

void CDlgFoundResultList::OnSaveAs()
{
    if (m_results.Size() == 0) {
        Box("There is no message in dialog!");
        return;
    }
    // The button is disabled during a save, but this method is public, so a direct call must be
    // stopped here too.
    if (m_saver.IsBusy())
        return;
    const std::string path = m_files.SaveFileNameAt(this, "Save As CSV", "CSV Files (*.csv)", "csv",
                                                    CFoundResults::DefaultFileName(std::time(nullptr)));
    if (path.empty())
        return;
    // Override cursors stack in Qt, so this call needs exactly one restore. It comes after the
    // early returns, and the callback restores before it looks at ok, so a failed save also gives
    // back the cursor and the button.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_btnSave->setEnabled(false);
    m_saver.Save(m_results.Columns(), m_results.Snapshot(), path, [this](bool ok, const std::string& error) {
        QApplication::restoreOverrideCursor();
        m_btnSave->setEnabled(true);
        if (!ok)
            Box(error);
    });
}

// A double click on a row goes to its hit, unless Ctrl is held: the event's own modifiers, as
// the application's may lag behind the event.
bool CDlgFoundResultList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // indexAt is invalid in the empty area below the last row. The jump is queued so that the
        // table finishes handling the click, selection included, before the owner's handler runs;
        // the event itself is passed on, not consumed.
        if (!(mouse->modifiers() & Qt::ControlModifier) && m_list->indexAt(mouse->position().toPoint()).isValid())
            QMetaObject::invokeMethod(this, [this] { OnDoubleClick(); }, Qt::QueuedConnection);
    }
    return CThemedDialog::eventFilter(watched, event);
}

void CDlgFoundResultList::resizeEvent(QResizeEvent* event)
{
    CThemedDialog::resizeEvent(event);
    // One button's hint sizes all three, with at least 110 x 28. For a window of 800 x 500 and
    // that size, listBottom is 452, the list is 442 high, the buttons start at y 457, and their
    // left edges are 680, 550 and 420, which leaves gaps of 20.
    const QSize button = m_btnBookmarkOne->sizeHint().expandedTo(QSize(110, 28));
    const int listBottom = height() - button.height() - 10 - 10;
    m_list->setGeometry(10, 10, width() - 20, listBottom - 10);
    const int y = listBottom + 5;
    const int right = width() - 10;
    m_btnSave->setGeometry(right - button.width(), y, button.width(), button.height());
    m_btnBookmarkOne->setGeometry(right - 2 * button.width() - 20, y, button.width(), button.height());
    m_btnBookmarkAll->setGeometry(right - 3 * button.width() - 40, y, button.width(), button.height());
    // The title must have its final size first, because the number is placed 5 pixels after its
    // right edge.
    m_countTitle->adjustSize();
    m_countTitle->move(6, listBottom + 12);
    m_count->setGeometry(6 + m_countTitle->width() + 5, listBottom + 12, 120, m_countTitle->height());
}

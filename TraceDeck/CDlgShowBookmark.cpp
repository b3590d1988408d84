/*
 * Keeps a table of bookmarks in step with a CBookmarkStore and turns clicks into requests to that
 * store. Edit, Remove and Remove All leave the rows alone; the store's listener calls change them,
 * mostly by having AskRefresh queue one RefreshList, while a clear and a rename are applied to the
 * list directly. m_rowNumbers runs parallel to the rows and gives each its message number, so the
 * two must change together.
 */
#include "CDlgShowBookmark.h"

#include "CDlgAddBookmark.h"
#include "core/BookmarkRecord.h"
#include "core/BookmarkRequest.h"
#include "core/CBookmarkStore.h"
#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QItemSelectionModel>

#include <algorithm>

namespace {

// One list column: field is the key looked up in a BookmarkRecord, so a heading can change without
// affecting which value is shown.
struct Column {
    const char* heading;
    const char* field;
    int width;
};
// The order matters: OnEdit reads the description from column 0 and OnBookmarkRenamed writes it
// there.
constexpr Column kColumns[] = {{"Name/Description", BookmarkRecord::kDescription, 100},
                               {"UE Time", BookmarkRecord::kUETime, 100},
                               {"Index", BookmarkRecord::kIndex, 100},
                               {"PC Time", BookmarkRecord::kPCTime, 180},
                               {"Message", BookmarkRecord::kMessage, 200}};
// Position of "Message" in kColumns, counted from 0. It has to stay the last column, since
// resizeEvent adds up just the columns before it.
constexpr int kMessageColumn = 4;

} // namespace

CDlgShowBookmark::CDlgShowBookmark(INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_notifier(notifier), m_list(new CListColor(this)),
      m_btnEdit(new CColorButton(QStringLiteral("Edit"), this)),
      m_btnRemove(new CColorButton(QStringLiteral("Remove"), this)),
      m_btnRemoveAll(new CColorButton(QStringLiteral("Remove All"), this))
{
    setWindowTitle(QStringLiteral("Bookmark"));
    setModal(false);
    setSizeGripEnabled(true);
    SetDark(true);
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPointSize(9);
    setFont(font);
    m_list->setObjectName(QStringLiteral("3039"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows must stay in the order they were inserted: sorting them in the view would leave
    // m_rowNumbers pointing at the wrong messages.
    m_list->setSortingEnabled(false);
    m_list->setStyleSheet(QStringLiteral("QTableView { background-color: %1; }").arg(ToQColor(kListBack).name()));
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        m_list->InsertColumn(i, kColumns[i].heading, kColumns[i].width);
    m_btnEdit->setObjectName(QStringLiteral("3042"));
    m_btnRemove->setObjectName(QStringLiteral("3043"));
    m_btnRemoveAll->setObjectName(QStringLiteral("3044"));
    connect(m_btnEdit, &QPushButton::clicked, this, &CDlgShowBookmark::OnEdit);
    connect(m_btnRemove, &QPushButton::clicked, this, &CDlgShowBookmark::OnRemove);
    connect(m_btnRemoveAll, &QPushButton::clicked, this, &CDlgShowBookmark::OnRemoveAll);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnListDblClk(); });
    m_askDescription = [this](std::string& text) { return CDlgAddBookmark::Ask(this, text); };
    resize(720, 360);
}

void CDlgShowBookmark::SetStore(CBookmarkStore* store)
{
    // The rows and m_nSelected hold numbers from the previous store, so they are dropped before
    // the pointer changes.
    ResetList();
    m_pBookmarkStore = store;
    if (store)
        store->AddListener(this);
}

void CDlgShowBookmark::SetListFont(const QFont* font)
{
    ApplyListFont(this, font);
}

uint64_t CDlgShowBookmark::RowNumber(int row) const
{
    // The sign is tested before the cast, as a negative row would turn into a huge index. A row
    // outside the list gives kNone.
    return row >= 0 && row < static_cast<int>(m_rowNumbers.size()) ? m_rowNumbers[static_cast<size_t>(row)] : kNone;
}

void CDlgShowBookmark::RefreshList()
{
    // Cleared first, so a change that comes in from here on can queue another rebuild. A direct
    // call does not cancel one already queued; that one simply rebuilds again.
    m_refreshAsked = false;
    ++m_refreshes;
    // Painting is held back until the end, so the emptied and half-filled list is not drawn.
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllItems();
    m_rowNumbers.clear();
    int selectedRow = -1;
    if (m_pBookmarkStore) {
        for (const auto& [number, record] : m_pBookmarkStore->GetBookmarks()) {
            // Only a message that is present and empty leaves the bookmark out. A record without
            // the field gives a null pointer and keeps its row.
            if (const std::string* message = record->Field(BookmarkRecord::kMessage); message && message->empty())
                continue;
            const int row = m_list->InsertItem(m_list->GetItemCount(), "");
            for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column)
                if (const std::string* value = record->Field(kColumns[column].field))
                    m_list->SetItemText(row, column, *value);
            // Reached only for rows really inserted, which keeps the positions equal. With
            // bookmarks 5, 9 and 12, where 9 has an empty message, rows 0 and 1 get the numbers 5
            // and 12.
            m_rowNumbers.push_back(number);
            if (number == m_nSelected)
                selectedRow = row;
        }
    }
    if (selectedRow >= 0) {
        m_list->selectRow(selectedRow);
        m_list->setCurrentIndex(m_list->model()->index(selectedRow, 0));
        // Scrolling first to a row up to five further down brings some of the following rows into
        // view, and the second call makes sure the selected row itself is visible. For row 10 of
        // 12 the first target is min(15, 11) = 11.
        m_list->scrollTo(m_list->model()->index(std::min(selectedRow + 5, m_list->GetItemCount() - 1), 0));
        m_list->scrollTo(m_list->model()->index(selectedRow, 0));
    }
    m_list->setUpdatesEnabled(true);
}

// Unlike RefreshList this also forgets the selected bookmark. A rebuild already queued still runs
// and fills the list from the store set by then.
void CDlgShowBookmark::ResetList()
{
    m_list->DeleteAllItems();
    m_rowNumbers.clear();
    m_nSelected = kNone;
}

std::vector<int> CDlgShowBookmark::SelectedRows() const
{
    std::vector<int> rows;
    if (const QItemSelectionModel* selection = m_list->selectionModel())
        for (const QModelIndex& index : selection->selectedRows())
            rows.push_back(index.row());
    // The selection model promises no row order; after sorting, front() is the topmost selected
    // row, which OnEdit and OnListDblClk act on.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CDlgShowBookmark::OnListDblClk()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        m_nSelected = kNone;
        return;
    }
    m_nSelected = RowNumber(rows.front());
    // With several rows selected the owner is sent to the topmost one.
    if (m_onGoto)
        m_onGoto(m_nSelected);
}

void CDlgShowBookmark::OnEdit()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        m_notifier.ShowMessage("Please select message!", "TraceDeck", INotifier::Information);
        return;
    }
    // The asker gets the present description by reference and replaces it with the new one; when
    // it returns false the store is left alone.
    std::string text = m_list->GetItemText(rows.front(), 0);
    if (m_pBookmarkStore && m_askDescription && m_askDescription(text))
        m_pBookmarkStore->SetDescription(RowNumber(rows.front()), text);
}

void CDlgShowBookmark::OnRemove()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        m_notifier.ShowMessage("Please select at least one message!", "TraceDeck", INotifier::Information);
        return;
    }
    // The message numbers are all collected before the store is called, because its listener calls
    // may change m_rowNumbers.
    std::vector<BookmarkRequest> requests;
    for (int row : rows)
        requests.push_back({RowNumber(row), {}, {}});
    if (m_pBookmarkStore)
        m_pBookmarkStore->Delete(requests);
}

void CDlgShowBookmark::OnRemoveAll()
{
    if (m_pBookmarkStore)
        m_pBookmarkStore->DeleteAll();
    m_nSelected = kNone;
}

void CDlgShowBookmark::AskRefresh()
{
    if (m_refreshAsked)
        return;
    m_refreshAsked = true;
    // Queued rather than called, so three additions in one go lead to one rebuild: the first sets
    // the flag and the other two return early. With this as the context object, the call is
    // dropped if the dialog is destroyed first.
    QMetaObject::invokeMethod(this, [this] { RefreshList(); }, Qt::QueuedConnection);
}

void CDlgShowBookmark::OnBookmarksAdded(const std::vector<uint64_t>*)
{
    AskRefresh();
}

void CDlgShowBookmark::OnBookmarkAdded(uint64_t)
{
    AskRefresh();
}

void CDlgShowBookmark::OnBookmarksRemoved(const std::vector<uint64_t>& numbers)
{
    AskRefresh();
    // The rebuild asked for above runs later from the event loop, so it already finds m_nSelected
    // cleared and does not look for a removed bookmark.
    if (std::find(numbers.begin(), numbers.end(), m_nSelected) != numbers.end())
        m_nSelected = kNone;
}

void CDlgShowBookmark::OnBookmarkRemoved(uint64_t number)
{
    AskRefresh();
    if (number == m_nSelected)
        m_nSelected = kNone;
}

void CDlgShowBookmark::OnBookmarksCleared()
{
    m_list->DeleteAllItems();
    m_rowNumbers.clear();
    m_nSelected = kNone;
}

// Changes the one cell in place, so the selection and scroll position stay. A number that has no
// row, such as a bookmark with an empty message, is ignored.
void CDlgShowBookmark::OnBookmarkRenamed(uint64_t number, const std::string& description)
{
    const auto it = std::find(m_rowNumbers.begin(), m_rowNumbers.end(), number);
    if (it != m_rowNumbers.end())
        m_list->SetItemText(static_cast<int>(it - m_rowNumbers.begin()), 0, description);
}

void CDlgShowBookmark::resizeEvent(QResizeEvent* event)
{
    CThemedDialog::resizeEvent(event);
    const QRect client = rect();
    const int buttonsTop = client.bottom() - 11 - m_btnRemoveAll->sizeHint().height();
    int right = client.right() - 40;
    // Placed from right to left, at least 90 wide and 40 apart. In a dialog 720 wide right starts
    // at 679; with buttons of 90, Remove All begins at 589, Remove at 459 and Edit at 329.
    for (CColorButton* button : {m_btnRemoveAll, m_btnRemove, m_btnEdit}) {
        const QSize size = button->sizeHint().expandedTo(QSize(90, 0));
        button->setGeometry(right - size.width(), buttonsTop, size.width(), size.height());
        right -= size.width() + 40;
    }
    m_list->setGeometry(QRect(QPoint(7, 4), QPoint(client.right() - 10, client.bottom() - 50)));
    // "Message" takes the rest of the list's width, so no row needs a horizontal scroll bar.
    int others = 0;
    for (int column = 0; column < kMessageColumn; ++column)
        others += m_list->columnWidth(column);
    int width = m_list->contentsRect().width();
    if (m_list->verticalHeader()->isVisible())
        width -= m_list->verticalHeader()->width();
    if (m_list->verticalScrollBar()->isVisible())
        width -= m_list->verticalScrollBar()->width();
    // At their starting widths the other four columns take 480, so 690 usable pixels leave 210
    // here. Below 580 the column stays at 100 and the list becomes wider than its space.
    m_list->setColumnWidth(kMessageColumn, std::max(width - others, 100));
}

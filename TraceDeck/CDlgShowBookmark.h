#pragma once
#include "core/IBookmarkEvoker.h"
#include "ui/CThemedDialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBookmarkStore;
class CColorButton;
class CListColor;
class INotifier;

// Dialog 3037 "Bookmark": every bookmark of the shown log in a list ("Name/Description",
// "UE Time", "Index", "PC Time", "Message"; a bookmark whose message text is empty is left
// out), with Edit (the description), Remove (the selected rows, one change of the store) and
// Remove All. A double click goes to the bookmarked message through the owner's handler.
// It follows the store as one of its listeners: changes only ask for a rebuild, and a burst
// of changes is rebuilt once. Rows and the last double-clicked bookmark keep whole 64-bit
// message numbers.
//
// Threading: the user-interface thread (the store's listeners are called there too).
class CDlgShowBookmark : public CThemedDialog, public IBookmarkEvoker {
public:
    static constexpr uint64_t kNone = UINT64_MAX;
    static constexpr COLORREF kListBack = 0x1E1E1E;

    CDlgShowBookmark(INotifier& notifier, QWidget* parent = nullptr);

    // The store of the shown log (null: none); the list empties and follows it.
    void SetStore(CBookmarkStore* store);
    CBookmarkStore* Store() const { return m_pBookmarkStore; }
    // A double click asks the owner to show the message.
    void SetGotoHandler(std::function<void(uint64_t)> onGoto) { m_onGoto = std::move(onGoto); }
    // Asks for a description (CDlgAddBookmark unless a test sets its own); false on Cancel.
    void SetDescriptionAsker(std::function<bool(std::string&)> ask) { m_askDescription = std::move(ask); }
    void SetListFont(const QFont* font);

    void RefreshList();
    void ResetList();
    void OnListDblClk();
    void OnEdit();
    void OnRemove();
    void OnRemoveAll();

    CListColor& List() const { return *m_list; }
    uint64_t RowNumber(int row) const;
    uint64_t Selected() const { return m_nSelected; }
    int RefreshCount() const { return m_refreshes; }
    CColorButton& EditButton() const { return *m_btnEdit; }
    CColorButton& RemoveButton() const { return *m_btnRemove; }
    CColorButton& RemoveAllButton() const { return *m_btnRemoveAll; }

    // IBookmarkEvoker
    void OnBookmarksAdded(const std::vector<uint64_t>* numbers) override;
    void OnBookmarkAdded(uint64_t number) override;
    void OnBookmarksRemoved(const std::vector<uint64_t>& numbers) override;
    void OnBookmarkRemoved(uint64_t number) override;
    void OnBookmarksCleared() override;
    void OnBookmarkRenamed(uint64_t number, const std::string& description) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AskRefresh();
    std::vector<int> SelectedRows() const;

    INotifier& m_notifier;
    CBookmarkStore* m_pBookmarkStore = nullptr; // not owned
    std::function<void(uint64_t)> m_onGoto;
    std::function<bool(std::string&)> m_askDescription;
    CListColor* m_list;
    CColorButton* m_btnEdit;
    CColorButton* m_btnRemove;
    CColorButton* m_btnRemoveAll;
    std::vector<uint64_t> m_rowNumbers;
    uint64_t m_nSelected = kNone;
    bool m_refreshAsked = false;
    int m_refreshes = 0;
};

#pragma once
#include <string>
#include <vector>

class CXMLAdapter;

// The search dialog's keyword history, most recent first. A search's keyword goes to the top
// and an entry equal to it without regard to case (Unicode upper case) leaves; the first ten
// entries are stored as "TraceDeck\SearchKeywords\keyword_1" to "keyword_10" and the
// configuration is flushed. The list itself keeps every entry of the session.
//
// Threading: the user-interface thread.
class CFindKeywordHistory {
public:
    static constexpr size_t kStored = 10;

    explicit CFindKeywordHistory(CXMLAdapter& config);

    // The stored entries, up to the first empty one.
    void Load();
    // Puts the keyword at the top and stores the first ten.
    void Add(const std::string& keyword);
    const std::vector<std::string>& Entries() const { return m_entries; }

    static std::string Key(size_t position); // 1-based

private:
    CXMLAdapter& m_config;
    std::vector<std::string> m_entries;
};

#include "CSearchJob.h"

#include "CSearchRow.h"
#include "core/CLog.h"
#include "core/CTextCase.h"
#include "platform/CTextCodec.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>

namespace {

// The deepest recursion a cell can ask for: cells hold at most 64 KiB, and the matcher
// takes well under 4 KiB of stack per character (more under the sanitizers).
constexpr size_t kRegexStack = size_t(1) << 30;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The text for the matcher: one wide character a code point.
std::wstring Widen(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        out += static_cast<wchar_t>(CTextCodec::NextCodePointOrByte(text, i));
    return out;
}

struct Stopped {};

// Reads the text for the matcher and ends the match when the stop flag is set. The flag is
// looked at on every read and every comparison: nested repeats that match nothing (".**" and
// the like) try paths in their thousands without reading a character, but they compare
// positions on every step.
class StoppableIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t*;
    using reference = const wchar_t&;

    StoppableIterator() = default;
    StoppableIterator(const wchar_t* at, const std::atomic<bool>* stop) : m_at(at), m_stop(stop) {}
    reference operator*() const
    {
        ThrowIfStopped();
        return *m_at;
    }
    StoppableIterator& operator++()
    {
        ++m_at;
        return *this;
    }
    StoppableIterator operator++(int) { return StoppableIterator(m_at++, m_stop); }
    StoppableIterator& operator--()
    {
        --m_at;
        return *this;
    }
    StoppableIterator operator--(int) { return StoppableIterator(m_at--, m_stop); }
    bool operator==(const StoppableIterator& other) const
    {
        ThrowIfStopped();
        return m_at == other.m_at;
    }

private:
    void ThrowIfStopped() const
    {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            throw Stopped{};
    }

    const wchar_t* m_at = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
};

bool RegexSearch(const std::wregex& expression, const std::wstring& text, const std::atomic<bool>* stop)
{
    try {
        return std::regex_search(StoppableIterator(text.data(), stop),
                                 StoppableIterator(text.data() + text.size(), stop), expression);
    } catch (const Stopped&) {
        return false;
    } catch (const std::exception& e) {
        // The library gives up on a match that is too complex: no hit, and said why.
        ZLOG_WARNING("regex search failed: %s", e.what());
        return false;
    }
}

// Runs a job on a thread "SearchRegex" with a stack of the given size and waits for it.
// False when no such thread can be made.
bool RunWithStack(size_t stackBytes, const std::function<void()>& job)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        pthread_setname_np(pthread_self(), "SearchRegex");
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    const int created = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&job));
    pthread_attr_destroy(&attr);
    if (created != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

} // namespace

CSearchJob& CSearchJob::Instance()
{
    static CSearchJob job;
    return job;
}

std::string_view CSearchJob::Trim(std::string_view text)
{
    // Every cell of every searched row is trimmed: a look at each end, no search of a set.
    // The blanks: space, tab, line feed, vertical tab, form feed, carriage return.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t first = 0;
    size_t end = text.size();
    while (first < end && blank(text[first]))
        ++first;
    while (end > first && blank(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

void CSearchJob::SetSearchParams(std::string keyword, std::string selector, std::string currentColumn, int matchCase,
                                 int wholeWord, int useExpression, int listMode)
{
    m_keyword = std::move(keyword);
    m_keywordUpper = CTextCase::Upper(m_keyword);
    m_keywordLineFeed = m_keyword.find('\n') != std::string::npos || m_keywordUpper.find('\n') != std::string::npos;
    m_selector = std::move(selector);
    m_currentColumn = std::move(currentColumn);
    m_matchCase = matchCase;
    m_wholeWord = wholeWord;
    m_useExpression = useExpression;
    m_listMode = listMode;
}

bool CSearchJob::CheckRegexString(const std::string& pattern, int matchCase)
{
    try {
        auto flags = std::regex_constants::ECMAScript;
        if (!matchCase)
            flags |= std::regex_constants::icase;
        auto expression = std::make_shared<const std::wregex>(Widen(pattern), flags);
        CPcreExpression::Compiled fast = CPcreExpression::Compile(pattern, matchCase != 0);
        CPcreExpression::Compiled lines;
        if (fast.expression)
            lines = CPcreExpression::CompileForLines(pattern, matchCase != 0);
        m_expression = std::move(expression);
        m_fastExpression = std::move(fast.expression);
        m_rowExpression = std::move(lines.expression);
        m_referenceOnlyReason = std::move(fast.whyNot);
        if (!m_fastExpression)
            ZLOG_AS(LL_INFO, "CSearchJob::CheckRegexString", "matched by std::wregex alone: %s",
                    m_referenceOnlyReason.c_str());
        return true;
    } catch (const std::regex_error& e) {
        ZLOG_AS(LL_ERROR, "CSearchJob::CheckRegexString", "regex_error: %d", static_cast<int>(e.code()));
    } catch (...) {
        ZLOG_AS(LL_ERROR, "CSearchJob::CheckRegexString", "Unknown regex error. %d", errno);
    }
    return false;
}

std::string CSearchJob::ExpressionRequiredText() const
{
    return m_fastExpression ? m_fastExpression->RequiredText() : std::string();
}

bool CSearchJob::ExpressionMatchCase() const
{
    return m_fastExpression && m_fastExpression->MatchCase();
}

bool CSearchJob::TakesPart(std::string_view column) const
{
    if (m_useExpression) {
        if (EqualNoCase(m_selector, kAllColumns))
            return true;
        const std::string& wanted = EqualNoCase(m_selector, kCurrentColumn) ? m_currentColumn : m_selector;
        return EqualNoCase(column, wanted);
    }
    if (m_selector == kAllColumns)
        return true;
    if (EqualNoCase(m_selector, kCurrentColumn))
        return EqualNoCase(column, m_currentColumn);
    return column == m_selector;
}

bool CSearchJob::Match(std::string_view column, std::string_view text, const std::atomic<bool>* stop) const
{
    return TakesPart(column) && MatchText(text, stop);
}

bool CSearchJob::MatchText(std::string_view text, const std::atomic<bool>* stop) const
{
    const std::string_view trimmed = Trim(text);
    if (m_useExpression)
        return Search(trimmed, stop);
    if (m_wholeWord) {
        if (m_matchCase)
            return trimmed == m_keyword;
        return CTextCase::Upper(trimmed) == m_keywordUpper;
    }
    return Contains(trimmed);
}

bool CSearchJob::MatchRow(const CSearchRow& row, const std::atomic<bool>* stop) const
{
    if (row.Cells() == 0)
        return false;
    const CPcreExpression::Result atOnce = MatchRowAtOnce(row);
    if (atOnce != CPcreExpression::Result::kUndecided)
        return atOnce == CPcreExpression::Result::kHit;
    for (size_t at = 0; at < row.Cells(); ++at) {
        if (MatchText(row.Cell(at), stop))
            return true;
    }
    return false;
}

CPcreExpression::Result CSearchJob::MatchRowAtOnce(const CSearchRow& row) const
{
    using Result = CPcreExpression::Result;
    const std::string_view text = row.Text();
    if (m_useExpression) {
        const CPcreExpression* lines = m_rowExpression.get();
        if (!lines)
            return Result::kUndecided;
        // No cell holds what the whole row lacks; most rows are told here.
        if (lines->LacksRequiredText(text))
            return Result::kMiss;
        // A cell's own line feed would be a line end to the expression.
        return row.CellHoldsLineFeed() ? Result::kUndecided : lines->Search(text);
    }
    // Upper-casing the whole row could join a stray byte of one cell to the next.
    if (m_wholeWord || m_keywordLineFeed || (!m_matchCase && !CTextCase::IsAscii(text)))
        return Result::kUndecided;
    return Contains(text) ? Result::kHit : Result::kMiss;
}

bool CSearchJob::Contains(std::string_view text) const
{
    if (m_matchCase)
        return text.find(m_keyword) != std::string_view::npos;
    if (!CTextCase::IsAscii(text))
        return std::string_view(CTextCase::Upper(text)).find(m_keywordUpper) != std::string_view::npos;
    // ASCII text can only hold an ASCII keyword's upper case.
    const std::string_view key = m_keywordUpper;
    if (key.empty())
        return true;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const char first = key[0];
    const char firstLower = first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
    for (size_t i = 0; i + key.size() <= text.size(); ++i) {
        if (text[i] != first && text[i] != firstLower)
            continue;
        size_t k = 1;
        while (k < key.size() && upper(text[i + k]) == key[k])
            ++k;
        if (k == key.size())
            return true;
    }
    return false;
}

bool CSearchJob::Search(std::string_view text, const std::atomic<bool>* stop) const
{
    // The settings stay while a search runs: no copy of the pointers (and no shared count
    // bouncing between the matching threads).
    if (const CPcreExpression* fast = m_fastExpression.get()) {
        const CPcreExpression::Result result = fast->Search(text);
        if (result != CPcreExpression::Result::kUndecided)
            return result == CPcreExpression::Result::kHit;
    }
    const std::wregex* expression = m_expression.get();
    if (!expression)
        return false;
    const std::wstring wide = Widen(text);
    if (wide.size() <= kInlineRegexChars)
        return RegexSearch(*expression, wide, stop);
    bool found = false;
    if (!RunWithStack(kRegexStack, [&] { found = RegexSearch(*expression, wide, stop); })) {
        ZLOG_ERROR("No thread for matching a text of %zu characters", wide.size());
        return false;
    }
    return found;
}

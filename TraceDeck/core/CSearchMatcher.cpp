/*
 * Decides whether one message is a hit by rendering just the searched columns into a reused row.
 * The constructor boils the column set down to the columns worth rendering and a few positions,
 * where a position equal to the set's size means that there is no such column. IsHit checks
 * protocol and filter first, then clears the row, lets RenderColumns fill it, adds the numbers and
 * hands the row to the job. How far rendering got comes back in shown, which decides whether the
 * number cells are added.
 */
#include "CSearchMatcher.h"

#include "CSearchJob.h"
#include "TraceDeckServices.h"
#include "core/CLog.h"
#include "trace/decode/CMessageAgent.h"
#include "trace/decode/MessageAddons.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace {

constexpr int kDecoded = 5; // the column kind of the decoded text

bool Named(const std::vector<CColItem>& columns, size_t end, const std::string& name)
{
    // Looks at the columns before end alone, so the first of several equal names is kept and the
    // later ones are found to be repeats.
    return std::any_of(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](const CColItem& c) { return c.Name == name; });
}

size_t PositionOf(const std::vector<CColItem>& columns, const std::string& name)
{
    size_t at = 0;
    while (at < columns.size() && columns[at].Name != name)
        ++at;
    return at;
}

} // namespace

CSearchMatcher::CSearchMatcher(const TraceDeckServices& services, const CSearchJob& job,
                               const std::vector<CColItem>& columns)
    : m_services(services), m_job(job), m_filter(services.filters)
{
    m_setSize = columns.size();
    m_firstDecoded = columns.size();
    m_decodedAt = columns.size();
    for (size_t at = 0; at < columns.size(); ++at) {
        const CColItem& column = columns[at];
        // Noted before the tests below: a decoded column that is not searched still decides
        // whether the message has a row and where a text message's row stops.
        if (column.Ordinal == kDecoded && m_firstDecoded == columns.size())
            m_firstDecoded = at;
        // The row keeps a name's first text; columns of unknown kinds have none.
        if (column.Ordinal < 0 || column.Ordinal >= CMessageAgent::kColumnKinds || Named(columns, at, column.Name))
            continue;
        if (column.Name != "Color" && job.TakesPart(column.Name)) {
            m_columns.push_back({column.Name, column.Ordinal, at});
            if (column.Ordinal == kDecoded && m_decodedAt == columns.size())
                m_decodedAt = at;
        }
    }
    m_index = job.TakesPart("Index");
    m_messageId = job.TakesPart("MessageId");
    m_indexInSet = PositionOf(columns, "Index");
    m_messageIdInSet = PositionOf(columns, "MessageId");
}

// Defined here because the header just declares CMessageAgent, and deleting the agents needs its
// full type.
CSearchMatcher::~CSearchMatcher() = default;

void CSearchMatcher::Refresh()
{
    m_filter.Refresh();
}

CMessageAgent& CSearchMatcher::Agent(int device)
{
    // The slot must be 0 to 2, which IsHit sees to. An agent is built on the slot's first message
    // and reused afterwards.
    auto& agent = m_agents[static_cast<size_t>(device)];
    if (!agent)
        agent = std::make_unique<CMessageAgent>(device);
    return *agent;
}

bool CSearchMatcher::Passes(const std::shared_ptr<CZIRKMessage>& message, int device)
{
    switch (m_filter.Decide(*message)) {
    case CHeadFilter::Verdict::pass: return true;
    case CHeadFilter::Verdict::fail: return false;
    default: return m_services.filters.IsFilterPass(device, message) != 0;
    }
}

bool CSearchMatcher::IsHit(const std::shared_ptr<CZIRKMessage>& message, const std::atomic<bool>* stop)
{
    if (!message)
        return false;
    int device = message->GetStoredDevice();
    if (device < 0 || device > 2)
        device = 0;
    const int protocol = message->GetProtocol();
    const bool omnitrace = protocol == CZIRKMessage::PROTOCOL_OMNITRACE;
    if (!omnitrace && protocol != CZIRKMessage::PROTOCOL_TEXT && protocol != CZIRKMessage::PROTOCOL_RAMDUMP)
        return false; // such a row holds "Color" alone
    if (!Passes(message, device))
        return false;
    m_row.Clear();
    size_t shown = 0;
    try {
        RenderColumns(message, device, omnitrace, shown);
    } catch (const std::exception&) {
        ZLOG_ERROR("ExtractMessage message failed!");
    }
    // The cells rendered before a failure still count.
    if (!omnitrace || shown >= m_setSize) {
        // A column of that name before shown already stands for the number. In a set of 4 with
        // "Index" at 0 and shown 4, nothing is added; without such a column its position is 4, and
        // the number is added.
        if (m_index && m_indexInSet >= shown)
            AddNumber(message->GetMessageNumber());
        if (omnitrace && m_messageId && m_messageIdInSet >= shown)
            AddNumber(message->GetMsgId());
    }
    return m_job.MatchRow(m_row, stop);
}

void CSearchMatcher::AddNumber(uint64_t number)
{
    // The largest 64-bit number has 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    m_row.Add(std::string_view(digits, static_cast<size_t>(end - digits)));
}

bool CSearchMatcher::RenderDecoded(CMessageAgent& agent)
{
    // Written straight into the row when it takes part (as its first cell: the hit does not
    // depend on the cells' order), else only looked at.
    if (m_decodedAt >= m_setSize) {
        // A failure is caught here and answered like an empty text, so RenderColumns goes on to
        // its own rule for that case.
        try {
            agent.ColumnText(kDecoded, m_decoded);
            return !m_decoded.empty();
        } catch (const std::exception&) {
            ZLOG_ERROR("ExtractMessage message failed!");
            return false;
        }
    }
    std::string& text = m_row.BeginCell();
    try {
        agent.AppendColumnText(kDecoded, text);
    } catch (const std::exception&) {
        ZLOG_ERROR("ExtractMessage message failed!");
        m_row.DropCell();
        return false;
    }
    if (m_row.CellEmpty()) {
        m_row.DropCell();
        return false;
    }
    m_row.EndCell();
    return true;
}

void CSearchMatcher::RenderColumns(const std::shared_ptr<CZIRKMessage>& message, int device, bool omnitrace,
                                   size_t& shown)
{
    // Stays 0 on the early returns below, which keeps the number cells from an omnitrace message
    // when the set has columns.
    shown = 0;
    // The caller holds the message through the call; a hit's whole row keeps the payloads.
    MessageAddons addons{Unowned(message.get()), 1, false};
    CMessageAgent& agent = Agent(device);
    if (!agent.SetMessage(&addons))
        return;
    size_t limit = m_setSize;
    bool decoded = false; // the decoded text is the row's first cell
    if (m_firstDecoded < m_setSize) {
        decoded = RenderDecoded(agent);
        if (!decoded) {
            if (omnitrace)
                return;
            // With the first decoded column at position 2 of 5, columns 0 and 1 can still be
            // rendered and shown ends as 2.
            limit = m_firstDecoded;
        }
        decoded = decoded && m_decodedAt < m_setSize;
    }
    for (const Column& column : m_columns) {
        // The columns are in set order, so the rest lie beyond the limit too.
        if (column.position >= limit)
            break;
        if (column.kind == kDecoded)
            continue;
        // Set before rendering, so that a throw leaves the failing column's position for IsHit;
        // success replaces it with the limit.
        shown = column.position;
        std::string& text = m_row.BeginCell();
        try {
            agent.AppendColumnText(column.kind, text);
        } catch (...) {
            // The row then holds the cells before this one, as rendering them in order would.
            m_row.DropCell();
            // The decoded text was rendered ahead of its turn. With it at 3 and a failure at 1,
            // rendering in order would not have reached it, so it goes; at 0 it stays. DropCell
            // has to come first, as it relies on an offset that DropFirstCell would shift.
            if (decoded && m_decodedAt > column.position)
                m_row.DropFirstCell();
            throw;
        }
        m_row.EndCell();
    }
    shown = limit;
}

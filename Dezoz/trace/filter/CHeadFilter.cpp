/*
 * Reaches a verdict by running the cheap tests first: source, protocol and length, then message
 * id, index and flag. HeadOf copies the stored fields out, Decide runs the tests and IndexOf
 * remembers the id lookups. The later tests work on what Refresh last took from the filter manager
 * and the database; Decide calls Refresh itself before the first use and after a generation
 * change.
 */
#include "CHeadFilter.h"

#include "CAllFilterEx.h"
#include "CFilterMgr.h"
#include "COmnitraceFilterEx.h"
#include "database/CBankWrapper.h"
#include "database/CDatabaseTables.h"
#include "trace/message/COmnitraceHeader.h"
#include "trace/message/COmnitraceMessage.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Every id of the one-word layouts (21 bits); wider ids are looked up each time.
constexpr uint32_t kFlatIds = 1u << 21;
// Must differ from CDatabaseTables::kNoIndex, so that an id without an index is remembered as such
// and not searched for again.
constexpr uint32_t kUnknown = 0xFFFFFFFEu;

} // namespace

CHeadFilter::CHeadFilter(CFilterMgr& filters) : m_filters(filters) {}

CHeadFilter::~CHeadFilter() = default;

void CHeadFilter::Refresh()
{
    m_set = m_filters.GetAllFilter(0, m_generation);
    m_filter = m_set ? m_set->GetOmnitraceFilter() : nullptr;
    // The set looks ids up in its own device's database; the slots share one.
    const CBankWrapper* bank = CBankWrapper::Instance(m_filter ? m_filter->GetDevice() : 0);
    auto tables = bank ? bank->Snapshot() : nullptr;
    // Comparing addresses is enough: m_tables still holds the old tables here, so new ones cannot
    // lie at the same place.
    if (tables != m_tables)
        m_indexById.clear();
    m_tables = std::move(tables);
    const CBankWrapper* slots = CBankWrapper::Instance(0);
    m_chip = slots ? slots->CheckDataFormat() : CHIP_MV210;
    m_taken = true;
}

EChipType CHeadFilter::ChipOf(int device) const
{
    // As the message's own CheckFormat: a slot without a database reads as MV210.
    const int slot = COmnitraceMessage::DeviceSlot(device);
    return slot < 0 ? CHIP_MV210 : m_chip;
}

CHeadFilter::Head CHeadFilter::HeadOf(const CZIRKMessage& message)
{
    Head head;
    head.source = message.GetSource();
    head.device = message.GetStoredDevice();
    head.protocol = message.GetProtocol();
    head.flag = message.GetFlag();
    head.length = message.IsEmpty() ? 0 : message.GetDataLength();
    if (head.length >= sizeof head.firstWord)
        std::memcpy(&head.firstWord, message.GetRawData(), sizeof head.firstWord);
    return head;
}

CHeadFilter::Verdict CHeadFilter::Decide(const Head& head)
{
    if (head.source != CZIRKMessage::SOURCE_DEVICE && head.source != CZIRKMessage::SOURCE_COMMAND)
        return Verdict::pass;
    // m_taken covers the first call, when m_generation is 0 and could equal a manager generation
    // that is still 0.
    if (!m_taken || m_filters.Generation() != m_generation)
        Refresh();
    if (!m_set || head.protocol == CZIRKMessage::PROTOCOL_TEXT)
        return Verdict::pass;
    if (!m_filter || !m_tables || head.protocol != CZIRKMessage::PROTOCOL_OMNITRACE || head.flag != 0)
        return Verdict::undecided;
    if (head.length == 0)
        return Verdict::pass;
    const EChipType chip = ChipOf(head.device);
    // A message shorter than a whole header passes.
    if (head.length < (chip == CHIP_MV210 ? 8u : 4u))
        return Verdict::pass;
    uint8_t word[sizeof head.firstWord];
    std::memcpy(word, &head.firstWord, sizeof word);
    // The interpretation takes the length as 16 bits.
    const uint32_t msgId = COmnitraceHeader::MsgId(word, static_cast<uint16_t>(head.length), chip);
    const uint32_t index = IndexOf(msgId);
    if (index == CDatabaseTables::kNoIndex)
        return Verdict::pass;
    if (index > INT_MAX)
        return Verdict::undecided;
    // The pass table keeps the size it was made with while m_tables may be newer, so an index can
    // lie beyond it and give -1.
    const int pass = m_filter->GetPassAt(static_cast<int>(index));
    if (pass < 0)
        return Verdict::undecided;
    return pass != 0 ? Verdict::pass : Verdict::fail;
}

uint32_t CHeadFilter::IndexOf(uint32_t msgId)
{
    if (msgId >= kFlatIds)
        return m_tables->GetMsgIndexFromTree(msgId);
    // Doubling keeps resizes few: with 4096 entries, id 5000 grows the list to 8192 and id 9000 to
    // 9001. The reference below is taken afterwards because a resize may move the entries.
    if (msgId >= m_indexById.size())
        m_indexById.resize(std::max<size_t>(msgId + 1, m_indexById.size() * 2), kUnknown);
    uint32_t& index = m_indexById[msgId];
    if (index == kUnknown)
        index = m_tables->GetMsgIndexFromTree(msgId);
    return index;
}

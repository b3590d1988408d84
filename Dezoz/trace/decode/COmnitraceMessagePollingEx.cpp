/*
 * Joins messages that arrive in segments and renders them as one. GetMainText puts each segment's
 * payload into the bank's polling store under its message id; while the E bit is set the text
 * stays empty, and the segment with the bit clear gathers the joined payload and renders it by the
 * definition's module. The length and hexadecimal texts insert nothing themselves, so they depend
 * on segments already stored. Messages for which IsSingle holds go to the base class.
 */
#include "COmnitraceMessagePollingEx.h"

#include "CMessageReaderEx.h"
#include "trace/message/CZIRKMessage.h"
#include "database/CBankWrapper.h"
#include "database/CPollingData.h"
#include "database/CPollingDataManager.h"
#include "database/EnumValsRecord.h"
#include "TextAppend.h"


#include <algorithm>

// Reads four bytes, lowest first: 34 12 00 00 gives 0x1234. There is no bounds check, so callers
// test the buffer length first.
uint32_t COmnitraceMessagePollingEx::Word(unsigned at) const
{
    const uint8_t* p = GetDataBuffer() + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

int COmnitraceMessagePollingEx::GetSN() const
{
    return GetDataBufferLen() > 7 ? GetDataBuffer()[6] & 0x7F : 0;
}

int COmnitraceMessagePollingEx::GetHeaderByte7() const
{
    return GetDataBufferLen() > 7 ? GetDataBuffer()[7] & 0x7F : 0;
}

int COmnitraceMessagePollingEx::GetEBit() const
{
    // Bit 23 of this word is the top bit of byte 6, whose low seven bits GetSN returns: 0x85 there
    // means E bit 1 and GetSN 5. A shorter message gives 0 and so counts as a last segment.
    return GetDataBufferLen() > 7 ? static_cast<int>((Word(4) >> 23) & 1) : 0;
}

uint16_t COmnitraceMessagePollingEx::GetArgLen() const
{
    const uint16_t length = GetDataBufferLen();
    if (ChipType() != CHIP_MV210)
        return length > 3 ? static_cast<uint16_t>(Word(0) & 0x7FF) : 0;
    return length > 7 ? static_cast<uint16_t>(Word(4) & 0xFFF) : 0;
}

uint16_t COmnitraceMessagePollingEx::GetDebugLevel() const
{
    if (m_pRecord)
        return COmnitraceMessageImplEx::GetDebugLevel();
    if (ChipType() != CHIP_MV210 || GetDataBufferLen() < 8)
        return 0xFFFF;
    // These four bits sit just above the 12-bit length in the same word: 0x3040 holds level 3 and
    // length 64.
    return static_cast<uint16_t>((Word(4) >> 12) & 0xF);
}

bool COmnitraceMessagePollingEx::Gather(int& total, int& complete)
{
    const CBankWrapper* bank = m_pMsg ? CBankWrapper::Instance(m_pMsg->GetDevice()) : nullptr;
    if (!bank)
        return false;
    // Allocated at the first call, kept for later ones and not zeroed, so only the first total
    // bytes are meaningful after a successful gather.
    if (!m_gathered)
        m_gathered = std::make_unique_for_overwrite<uint8_t[]>(CPollingDataManager::kWholeBufferSize);
    total = 0;
    complete = 0;
    return bank->GetWholePollingData(m_gathered.get(), m_pMsg->GetMsgId(), total, complete) != 0;
}

bool COmnitraceMessagePollingEx::GetMainText(std::string& out)
{
    if (IsSingle())
        return COmnitraceMessageImplEx::GetMainText(out);
    CBankWrapper* bank = m_pMsg ? CBankWrapper::Instance(m_pMsg->GetDevice()) : nullptr;
    if (!m_pRecord || !bank)
        return false;
    const uint32_t msgId = m_pMsg->GetMsgId();
    const uint8_t* payload = GetData(0);
    const int payloadLen = payload ? GetDataLen() : 0;
    // Must come before the E bit test, or the earlier segments would be missing from the joined
    // payload.
    bank->InsertPollingData(msgId, CPollingData(GetSN(), GetEBit(), payloadLen, payload));
    out.clear();
    if (GetEBit())
        return true; // more segments follow
    int total = 0;
    int complete = 0;
    if (!Gather(total, complete))
        return false;
    if (total < 1)
        return true;
    // The header's length may exceed what was gathered: 100 against a total of 60 gives 60.
    const int n = std::min<int>(GetArgLen(), total);
    std::string format;
    if (!ExtractFormatString(m_pRecord->Format, false, format))
        return false;
    out = std::move(format);
    const EnumValsRecord& def = *m_pRecord;
    const uint8_t* record = m_gathered.get();
    // The text here is the format string alone; the joined bytes go to the ASN.1 store under the
    // last segment's message number.
    if (bank->IsAsn1Message(def.Module)) {
        if (StoresPayloads())
            bank->SetASN1Data(m_pMsg->GetMessageNumber(), std::string(def.Module), record, n, std::string(def.Name));
        return true;
    }
    switch (ClassifyModule(def.Module)) {
    case DumpModule::SignalDump:
        if (def.Name == "DUMP_SIG_HEADER")
            AppendSignalHeader(record, total, out);
        else if (def.Name == "DUMP_FULL_SIGNAL")
            AppendSignalBody(record, total, n, false, out);
        break;
    case DumpModule::InternalMessage:
        // As n cannot exceed total, the text form is asked for with 8 to 32 dump bytes; n 20 with
        // total 40 does not get it.
        if (def.Name == "DUMP_INTERNAL_MSG")
            AppendInternalMessage(record, total, n, n >= 8 && n <= 40 && total <= 32, out);
        break;
    case DumpModule::Other:
        AppendHexBytes(record, n, out);
        break;
    }
    return true;
}

bool COmnitraceMessagePollingEx::GetDataLenStr(std::string& out)
{
    out.clear();
    if (IsSingle())
        return COmnitraceMessageImplEx::GetDataLenStr(out);
    if (GetEBit())
        return false;
    const CBankWrapper* bank = m_pMsg ? CBankWrapper::Instance(m_pMsg->GetDevice()) : nullptr;
    const int total = bank ? bank->GetPollingDataLen(m_pMsg->GetMsgId()) : 0;
    if (total <= 0)
        return false;
    texts::AppendNumber(out, total + GetHeaderLen());
    return true;
}

bool COmnitraceMessagePollingEx::GetDataHexStr(std::string& out)
{
    out.clear();
    if (IsSingle())
        return COmnitraceMessageImplEx::GetDataHexStr(out);
    if (GetEBit())
        return false;
    int total = 0;
    int complete = 0;
    if (!Gather(total, complete) || total < 1)
        return false;
    // The header words come from this last segment, followed by the joined payload of all stored
    // ones.
    CMessageReaderEx::FormatDataWords(GetDataBuffer(), GetHeaderLen(), out);
    CMessageReaderEx::FormatDataWords(m_gathered.get(), total, out);
    if (!complete)
        out += " incomplete data.";
    return true;
}

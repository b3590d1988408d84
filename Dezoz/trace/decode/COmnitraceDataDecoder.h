#pragma once
#include "database/EChipType.h"
#include "platform/PlatformTypes.h"
#include "trace/road/DeviceLinkCallbacks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A time mark: input from byte `number` on was received at `time`.
struct NumTime {
    int number = 0;
    SYSTEMTIME time;
};

// Bits of the software-log bit stream on their way to a record.
struct TagBitCollector {
    uint64_t value = 0; // collected from the top, bit 63 first
    int bitCount = 0;
    int type = 254;     // 254 while undetermined
};

// The record just collected: its value split into two words.
struct TagLogDataType {
    uint32_t high = 0;
    uint32_t low = 0;
};

// One open software-log entry.
struct TagSwLogDetail {
    uint32_t header = 0;      // V1: the open record's low word; V2: the composed time stamp
    uint16_t nestId = 0;      // 0 to 7
    int16_t expected = -1;    // data words announced by the first word; -1 until it came
    uint32_t firstWord = 0;
    uint32_t returnWord = 0;  // bit 31 set when a return value is present, value in bits 0 to 22
    uint32_t* data = nullptr; // the entry's words in its origin's pool
    int count = 0;
};

// The open entries of one origin, innermost on top, with the pool that holds their words.
struct TagSwLogStack {
    static constexpr int kDepth = 64;
    TagSwLogDetail entries[kDepth];
    int top = -1;
    uint32_t* pool = nullptr; // COmnitraceDataDecoder::kPoolWords words
    int used = 0;             // pool offset of the top entry's words
};

// Turns packed device log data back into omnitrace PDUs: the character stream
// (DecodePackedData) and the V1 and V2 software-log bit streams (DecodePackedData2).
// Every PDU goes to the message callback as device 0, protocol 1; format problems go to
// the error report. State is kept between calls, so a stream may be fed in pieces.
// One thread at a time per decoder; the chip type may be set from any thread.
class COmnitraceDataDecoder {
public:
    static constexpr int kDeviceCount = 3;
    static constexpr int kOriginCount = 5;     // BP, CP, DP, AP software and software dump
    static constexpr int kOriginParser = 6;    // names the decoder itself in warnings
    static constexpr int kPoolWords = 8192;    // per origin
    static constexpr int kMaxStreamWords = 2048; // longest character-stream record
    static constexpr int kPduWords = 513;      // first word and up to 512 data words
    static constexpr int kScratchBytes = 512 * 1024;

    enum : int { kFormatV1 = 0, kFormatV2 = 1 };
    enum : int { kTypeEnd = 0, kTypePending = 254, kTypeInvalid = 255 };

    // Classification of one character-stream byte.
    struct ByteClass {
        int cls = 0;     // 0 character, 1 and 2 word markers, 3 skipped block, 4 last-character mark (0xDF)
        int lowBits = -1; // class 3: byte AND 0x1F
        int skip = 0;    // class 3: bytes that follow it and are skipped
    };

    // The decoders of slots 0 to 2, built together on the first call; null for any other number.
    static COmnitraceDataDecoder* Instance(int device);

    COmnitraceDataDecoder();
    ~COmnitraceDataDecoder();
    COmnitraceDataDecoder(const COmnitraceDataDecoder&) = delete;
    COmnitraceDataDecoder& operator=(const COmnitraceDataDecoder&) = delete;

    // Starts over: parser state, open entries, chip type 100; drops the callback.
    void ReInit();
    void SetChipType(EChipType chip) { m_chipType.store(chip); }
    EChipType GetChipType() const { return m_chipType.load(); }
    void SetMessageFunc(void* user, CommMessageFunc func);
    // The time of the last time mark passed.
    const SYSTEMTIME& GetCurrentTime() const { return m_currentTime; }

    // Returns how many bytes were consumed; the caller keeps the rest and passes it again
    // in front of the next data (trailing characters may be the start of a time stamp).
    int DecodePackedData(const unsigned char* data, int length, std::vector<NumTime>* marks);
    // Format kFormatV1 or kFormatV2. Consumes everything; returns the length.
    int DecodePackedData2(int format, const unsigned char* data, int length, std::vector<NumTime>* marks);

    // Building blocks.
    static ByteClass DetectLogType(unsigned char byte);
    static uint32_t GetTimeStamp(const unsigned char* fiveBytes);
    static int FillerDetect(int format, unsigned char byte, int state);
    static int LogV1FormatDeterm(unsigned char byte);
    static int LogV2FormatDeterm(unsigned char byte);
    static int LogFormatDeterm(unsigned char byte, int format);
    static int LogSizeDeterm(int format, int type);
    static int LogBitCollect(int format, unsigned char byte, TagBitCollector& collector, TagLogDataType& record);
    // The stack must be one of this decoder's (its pool has kPoolWords words).
    int SwLogProc(int format, TagSwLogStack& stack, const TagLogDataType& record, int type, int origin);
    void SwLogStackPush(int format, int type, TagSwLogStack& stack, const TagLogDataType& record);
    static void SwLogStackPop(TagSwLogStack& stack);
    int SwLogInfoPrint(int format, const TagSwLogDetail& entry, int origin);
    static void WarningInfoPrint(int code, int origin);
    int HandleAllOmnitrace(unsigned char* data, int length, uint32_t timeStamp, unsigned char logSource,
                           uint32_t firstWord);
    bool HandlePdu(uint32_t* words, int wordCount, uint32_t timeStamp);
    bool HandleOmnitracePdu(unsigned char* data, int length, uint32_t timeStamp, unsigned char logSource);

    static const char* OriginName(int origin);
    static const char* WarningText(int code);

private:
    enum CharState : int { kSearch = 0, kSkip = 2, kCollect = 3, kBetween = 4 };

    void TakeTimeMark(std::vector<NumTime>* marks, int position);
    // Character stream.
    bool CountRun(unsigned char byte, const ByteClass& cls, uint32_t& stamp);
    int GiveBackRun(int charsHere);
    void StartRecord(unsigned char header, const ByteClass& cls, uint32_t stamp);
    void BetweenRecords(unsigned char byte, const ByteClass& cls);
    void CollectByte(unsigned char byte, const ByteClass& cls);
    void AddMarkerBits(uint32_t bits, int freeBits);
    void CloseStreamRecord(uint32_t bits, int freeBits);
    void FlushPendingWords();
    void ClearWords();
    // Bit stream.
    void CollectRecordByte(int format, unsigned char byte);
    int CollectRecords(int format, const unsigned char* data, int pos, int stop);
    int CollectQuietRecords(int format, const unsigned char* data, int pos, int quiet, int stop);
    void ActOnRecord(int format, int type, bool now);
    void FlushCompleteEntries(int format);
    void OpenEntry(int format, TagSwLogStack& stack, const TagLogDataType& record, int origin);
    void OpenDumpEntry(int format, TagSwLogStack& stack, const TagLogDataType& record, int origin);
    void AddDataWord(TagSwLogStack& stack, uint32_t word);
    int ActOnSwLog(int format, TagSwLogStack& stack, const TagLogDataType& record, int type, int origin);
    void PushEntry(int format, TagSwLogStack& stack, const TagLogDataType& record);
    static void PopEntry(TagSwLogStack& stack);
    void CloseEntry(int format, TagSwLogStack& stack, const TagLogDataType& record, int origin);
    void Deliver(unsigned char* data, int length, uint32_t timeStamp, unsigned char logSource);
    static void EmptyStack(TagSwLogStack& stack);
    static void WriteEntryReport(const TagSwLogDetail& entry, unsigned char logSource);

    // Part of the decoder's exported state; the decoding uses none of these three.
    std::unique_ptr<unsigned char[]> m_scratch;
    int m_stateWord = 0;
    std::mutex m_mutex;

    SYSTEMTIME m_currentTime;

    // Character stream.
    int m_charState = kSearch;
    // The characters just read, kept across calls: five of them before a header are its time stamp.
    int m_run = 0;
    unsigned char m_runChars[5] = {};
    bool m_pending = false;  // whole words of an ended record wait for the next header
    bool m_lastChar = false; // the next class-2 marker closes the record
    int m_skipCount = 0;
    int m_wordCount = 0;
    int m_bitCount = 0;
    int m_lastClass = -1;
    int m_lastLowBits = -1;
    uint32_t m_words[kMaxStreamWords + 1] = {};
    uint32_t m_bitBuffer = 0;
    uint32_t m_recordTimeStamp = 0;

    // Set on an invalid record type or too many data words; cleared at each filler.
    bool m_errorFlag = false;

    // Bit stream.
    int m_bitState = 0; // 0 and 1 hunt for a filler, 2 collect, 3 and 4 act on the record just collected
    int m_fillerState = 0;
    int m_lastType = 0;
    TagBitCollector m_collector;
    TagLogDataType m_record;
    uint32_t m_pdu[kPduWords] = {};
    TagSwLogStack m_stacks[kOriginCount];
    uint32_t m_pools[kOriginCount][kPoolWords] = {};

    std::atomic<EChipType> m_chipType{CHIP_MV220};
    CommMessageFunc m_callback = nullptr;
    void* m_user = nullptr;

    // Time-stamp parts of the V2 stream.
    uint16_t m_p1 = 0;
    uint16_t m_p2 = 0;
    uint16_t m_p3 = 0;
    uint16_t m_p4 = 0;
};

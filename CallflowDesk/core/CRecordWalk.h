#pragma once
#include "CReadAhead.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "storage/COmnitraceFile.h"
#include "trace/decode/CRecordPeek.h"
#include "trace/message/CZIRKMessage.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

// The records of a saved log from the file's position up to its header, in order, for the
// viewer's reading, the favourites reader and the pcap export.
//
// Each record is read in place from a large read-ahead. One a check refuses by its bytes is
// passed over without a message; the others are loaded into one message, which is read into
// again unless the callback kept a reference, and handed to the callback, which answers
// whether to go on. A record that breaks a bound is logged and skipped; a log cut inside a
// record, or a record that cannot be stepped over, ends the walk with a log line. The
// position followed is the archive's own, so the walk can neither fall behind it nor run
// past the header.
//
// One thread: the callback runs on the caller's. A template so that the callback is inlined
// into the loop, which runs millions of times a log.
class CRecordWalk {
public:
    using RecordCheck = bool (*)(const CRecordPeek&);

    template <typename OnRecord>
    static void ForEach(COmnitraceFile& file, const std::atomic<bool>& stop, OnRecord&& onRecord,
                        RecordCheck wanted = nullptr)
    {
        auto message = std::make_shared<CZIRKMessage>();
        ForEachRecord(
            file, stop,
            [&](const CRecordPeek& record) {
                if (wanted && !wanted(record))
                    return true;
                // A message that nothing kept is loaded again: no allocation or clock per record.
                if (message.use_count() != 1) [[unlikely]]
                    message = std::make_shared<CZIRKMessage>();
                record.LoadInto(*message);
                return onRecord(message);
            },
            [] {});
    }

    // The sound records as read, for a caller that loads them where it wants; beforeLog runs
    // before each log line of the walk, so a caller that is behind with its own lines can
    // write them first.
    template <typename OnRecord, typename BeforeLog>
    static void ForEachRecord(COmnitraceFile& file, const std::atomic<bool>& stop, OnRecord&& onRecord,
                              BeforeLog&& beforeLog)
    {
        const uint64_t end = file.GetHeaderPosition();
        uint64_t position = file.GetPosition();
        CArchive archive(&file, CArchive::load, kReadAhead);
        uint64_t number = 0;
        CRecordPeek record;
        while (position < end && !stop.load(std::memory_order_relaxed)) {
            try {
                record.Read(archive);
            } catch (const CArchiveException& e) {
                beforeLog();
                LogCutShort(e, number, position);
                return;
            }
            const uint64_t next = archive.Tell();
            if (next <= position) [[unlikely]] {
                beforeLog();
                LogStuck(position);
                return;
            }
            position = next;
            if (!record.Sound()) [[unlikely]] {
                beforeLog();
                LogBroken(record, ++number);
                continue;
            }
            number = record.Number();
            if (!onRecord(record))
                return;
        }
    }

    // The same records with the file read on a thread of its own ("RecordAhead", CReadAhead)
    // in blocks of blockBytes, each record looked at where its block holds it: the calling
    // thread spends no time in the kernel's copy. The file is read from its position to its
    // end; a record it holds only in part ends the walk as cut short.
    template <typename OnRecord, typename BeforeLog>
    static void ForEachRecordAhead(COmnitraceFile& file, const std::atomic<bool>& stop, OnRecord&& onRecord,
                                   BeforeLog&& beforeLog, size_t blockBytes = CReadAhead::kDefaultBlockBytes)
    {
        const uint64_t end = file.GetHeaderPosition();
        uint64_t position = file.GetPosition();
        if (position >= end)
            return;
        CReadAhead ahead(file, kLargestRecord, "RecordAhead", blockBytes);
        const uint8_t* at = nullptr;
        size_t held = 0; // bytes from at on
        uint64_t number = 0;
        CRecordPeek record;
        while (position < end && !stop.load(std::memory_order_relaxed)) {
            const size_t size = WholeRecord(at, held);
            if (size == 0) [[unlikely]] {
                const std::span<const uint8_t> more = ahead.Next(at, held);
                if (more.size() == held) {
                    beforeLog();
                    LogCutShort(CArchiveException(CArchiveException::endOfFile, "trace record cut short"), number,
                                position);
                    return;
                }
                at = more.data();
                held = more.size();
                continue;
            }
            // The block was read on another core: its lines are asked for ahead of the walk, which
            // would otherwise wait for each record's head and tail in turn.
            __builtin_prefetch(at + kPrefetchAhead);
            __builtin_prefetch(at + kPrefetchAhead + 64);
            record.View(at);
            at += size;
            held -= size;
            position += size;
            if (!record.Sound()) [[unlikely]] {
                beforeLog();
                LogBroken(record, ++number);
                continue;
            }
            number = record.Number();
            if (!onRecord(record))
                return;
        }
    }

private:
    static constexpr size_t kPrefetchAhead = 1024;
    static constexpr size_t kLargestRecord =
        CZIRKMessage::kRecordHeadSize + CZIRKMessage::kMaxRecordData + CZIRKMessage::kRecordTailSize;

    // The bytes of the record at the start of the held ones; 0 when they hold only part of it.
    static size_t WholeRecord(const uint8_t* at, size_t held)
    {
        if (held < CZIRKMessage::kRecordHeadSize)
            return 0;
        uint32_t length;
        std::memcpy(&length, at + CZIRKMessage::kLengthAt, sizeof length);
        const size_t size =
            CZIRKMessage::kRecordHeadSize + CZIRKMessage::StoredDataBytes(length) + CZIRKMessage::kRecordTailSize;
        return size <= held ? size : 0;
    }

    // The saved log's read-ahead: a few system calls per megabyte instead of hundreds.
    static constexpr unsigned kReadAhead = 256 * 1024;

    static void LogCutShort(const CArchiveException& e, uint64_t number, uint64_t position);
    static void LogStuck(uint64_t position);
    // number counts the record as the reading's "Read log data error" line does.
    static void LogBroken(const CRecordPeek& record, uint64_t number);
};

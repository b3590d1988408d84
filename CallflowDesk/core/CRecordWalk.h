#pragma once
#include "CRecordSieve.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "storage/COmnitraceFile.h"
#include "trace/decode/CRecordPeek.h"
#include "trace/message/CZIRKMessage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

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

    // The records a check keeps, the file read and sorted on threads of their own
    // ("RecordSieveRead", "RecordSieve": CRecordSieve) in blocks of blockBytes: keep (and
    // atBlock, before each block's records) run on the sorting one, onRecord and beforeLog and
    // the log lines here, in log order.
    // The calling thread neither waits for the kernel's copy nor looks at the records turned
    // down. The file is read from its position to its end.
    template <typename OnRecord, typename BeforeLog>
    static void ForEachKeptRecord(COmnitraceFile& file, const std::atomic<bool>& stop, CRecordSieve::Check keep,
                                  std::function<void()> atBlock, OnRecord&& onRecord, BeforeLog&& beforeLog,
                                  size_t blockBytes = CRecordSieve::kDefaultBlockBytes)
    {
        if (file.GetPosition() >= file.GetHeaderPosition())
            return;
        CRecordSieve sieve(file, stop, std::move(keep), std::move(atBlock), "RecordSieve", blockBytes);
        CRecordPeek record;
        for (;;) {
            const CRecordSieve::Block& block = sieve.Next();
            auto event = block.events.begin();
            for (size_t k = 0;; ++k) {
                for (; event != block.events.end() && event->beforeKept == k; ++event) {
                    if (stop.load(std::memory_order_relaxed))
                        return;
                    beforeLog();
                    if (event->kind == CRecordSieve::Event::kBroken) {
                        record.View(block.bytes + event->at);
                        LogBroken(record, event->number);
                    } else {
                        LogCutShort(CArchiveException(CArchiveException::endOfFile, "trace record cut short"),
                                    event->number, event->position);
                    }
                }
                if (k == block.keptCount || stop.load(std::memory_order_relaxed))
                    break;
                // The kept records lie scattered in a block another core wrote: a record a few
                // ahead is asked for now, or each would be waited for in turn.
                if (k + kKeptAhead < block.keptCount) {
                    const uint8_t* const ahead = block.bytes + block.kept[k + kKeptAhead];
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                    __builtin_prefetch(ahead + 128);
                }
                record.View(block.bytes + block.kept[k]);
                if (!onRecord(record))
                    return;
            }
            if (block.last || stop.load(std::memory_order_relaxed))
                return;
        }
    }

private:
    static constexpr size_t kKeptAhead = 8;
    // The saved log's read-ahead: a few system calls per megabyte instead of hundreds.
    static constexpr unsigned kReadAhead = 256 * 1024;

    static void LogCutShort(const CArchiveException& e, uint64_t number, uint64_t position);
    static void LogStuck(uint64_t position);
    // number counts the record as the reading's "Read log data error" line does.
    static void LogBroken(const CRecordPeek& record, uint64_t number);
};

#pragma once
#include "CParallelRun.h"
#include "EnumValsRecord.h"
#include "platform/CPageAdvice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

// An open-addressing hash index of record numbers (positions in a record vector) under one
// key of the record; the first record added under a key keeps it. Key gives
// Hash(record or probe) and Same(probe or record, record). A slot is a 32-bit number, so an
// index costs 8 to 16 bytes per record. The top bits of a key's hash pick one of 16 shards,
// each a table of its own, so that Build can fill the shards on several threads. Built by
// one thread (Build's helpers aside), then read by any number.
template <class Key>
class CRecordIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Adds record number n unless a record with the same key is in; true when added.
    bool Insert(const std::vector<EnumValsRecord>& records, uint32_t n)
    {
        return Add(records, n, Mix(Key::Hash(records[n])));
    }

    // Adds records 0 .. size-1 in order, as Insert would one by one, on up to `threads`
    // threads, which it starts and joins; for an empty index. added (when given) gets a 1 for
    // every record added and a 0 for every other.
    void Build(const std::vector<EnumValsRecord>& records, size_t threads, std::vector<uint8_t>* added = nullptr)
    {
        const size_t count = records.size();
        threads = std::clamp<size_t>(threads, 1, kShards);
        // Only the shard of every record is kept between the passes, not its hash: a byte
        // instead of four per record while three indexes are built at once.
        std::vector<uint8_t> shardOf(count);
        if (added)
            added->assign(count, 0);
        std::vector<std::array<size_t, kShards>> counts(threads, std::array<size_t, kShards>{});
        const size_t part = (count + threads - 1) / threads;
        RunOn(threads, [&](size_t t) {
            for (size_t n = t * part; n < std::min(count, (t + 1) * part); ++n) {
                shardOf[n] = static_cast<uint8_t>(ShardOf(Mix(Key::Hash(records[n]))));
                ++counts[t][shardOf[n]];
            }
        });
        // A shard's records are added in file order by the one thread that owns it.
        RunOn(threads, [&](size_t t) {
            for (size_t s = t; s < kShards; s += threads) {
                size_t size = 0;
                for (const auto& c : counts)
                    size += c[s];
                Grow(m_shards[s], size, records);
            }
            for (size_t n = 0; n < count; ++n)
                if (shardOf[n] % threads == t && Insert(records, static_cast<uint32_t>(n)) && added)
                    (*added)[n] = 1; // a byte of its own: the threads write apart
        });
    }

    // The number of the record with probe's key, or kNone.
    template <class Probe>
    uint32_t Find(const std::vector<EnumValsRecord>& records, const Probe& probe) const
    {
        const uint32_t mixed = Mix(Key::Hash(probe));
        const Shard& shard = m_shards[ShardOf(mixed)];
        if (shard.size == 0)
            return kNone;
        for (size_t slot = Home(shard, mixed);; slot = (slot + 1) & (shard.table.size() - 1)) {
            const uint32_t there = shard.table[slot];
            if (there == kNone || Key::Same(probe, records[there]))
                return there;
        }
    }

    size_t Size() const
    {
        size_t size = 0;
        for (const Shard& shard : m_shards)
            size += shard.size;
        return size;
    }

    // Every record number in the index, in no particular order.
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        for (const Shard& shard : m_shards)
            for (uint32_t n : shard.table)
                if (n != kNone)
                    visit(n);
    }

private:
    static constexpr unsigned kShardBits = 4;
    static constexpr size_t kShards = size_t(1) << kShardBits;

    struct Shard {
        std::vector<uint32_t> table; // record numbers or kNone ("slots" is a Qt keyword)
        unsigned bits = 0; // log2 of the slot count
        size_t size = 0;
    };

    // Fibonacci hashing spreads ids and text hashes alike over the top bits, which are kept.
    static uint32_t Mix(uint64_t hash) { return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32); }
    static size_t ShardOf(uint32_t mixed) { return mixed >> (32 - kShardBits); }
    // The bits below the shard's pick where a key's probe starts.
    static size_t Home(const Shard& shard, uint32_t mixed)
    {
        const uint32_t rest = mixed << kShardBits;
        constexpr unsigned kRestBits = 32 - kShardBits;
        return shard.bits <= kRestBits ? rest >> (32 - shard.bits)
                                       : static_cast<size_t>(rest >> kShardBits) << (shard.bits - kRestBits);
    }

    bool Add(const std::vector<EnumValsRecord>& records, uint32_t n, uint32_t mixed)
    {
        Shard& shard = m_shards[ShardOf(mixed)];
        if ((shard.size + 1) * 2 > shard.table.size())
            Grow(shard, shard.size + 1, records);
        for (size_t slot = Home(shard, mixed);; slot = (slot + 1) & (shard.table.size() - 1)) {
            const uint32_t there = shard.table[slot];
            if (there == kNone) {
                shard.table[slot] = n;
                ++shard.size;
                return true;
            }
            if (Key::Same(records[n], records[there]))
                return false;
        }
    }

    // Room in the shard for `size` records without growing.
    static void Grow(Shard& shard, size_t size, const std::vector<EnumValsRecord>& records)
    {
        const size_t slotCount = std::bit_ceil(std::max<size_t>(size * 2, 16));
        if (slotCount <= shard.table.size())
            return;
        std::vector<uint32_t> old;
        CPageAdvice::Assign(old, slotCount, kNone);
        old.swap(shard.table);
        shard.bits = static_cast<unsigned>(std::countr_zero(slotCount));
        for (uint32_t n : old) {
            if (n == kNone)
                continue;
            size_t slot = Home(shard, Mix(Key::Hash(records[n])));
            while (shard.table[slot] != kNone)
                slot = (slot + 1) & (shard.table.size() - 1);
            shard.table[slot] = n;
        }
    }

    template <class Task>
    static void RunOn(size_t threads, const Task& task)
    {
        std::vector<std::function<void()>> tasks;
        for (size_t t = 0; t < threads; ++t)
            tasks.push_back([&task, t] { task(t); });
        CParallelRun::Run(tasks, "db-index-");
    }

    std::array<Shard, kShards> m_shards;
};

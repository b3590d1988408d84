#pragma once
#include "EnumValsRecord.h"
#include "platform/CPageAdvice.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

// An open-addressing hash index of record numbers (positions in a record vector) under one
// key of the record; the first record added under a key keeps it. Key gives
// Hash(record or probe) and Same(probe or record, record). A slot is a 32-bit number, so an
// index costs 8 to 16 bytes per record. Built by one thread, then read by any number.
template <class Key>
class CRecordIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Room for count records without growing; before the first Insert.
    void Reserve(size_t count)
    {
        if (m_size == 0 && count * 2 > m_slots.size())
            Rehash(std::bit_ceil(std::max<size_t>(count * 2, 16)), nullptr);
    }

    // Adds record number n unless a record with the same key is in; true when added.
    bool Insert(const std::vector<EnumValsRecord>& records, uint32_t n)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            Rehash(std::bit_ceil(std::max<size_t>((m_size + 1) * 2, 16)), &records);
        const EnumValsRecord& record = records[n];
        for (size_t slot = Home(Key::Hash(record));; slot = (slot + 1) & (m_slots.size() - 1)) {
            const uint32_t there = m_slots[slot];
            if (there == kNone) {
                m_slots[slot] = n;
                ++m_size;
                return true;
            }
            if (Key::Same(record, records[there]))
                return false;
        }
    }

    // The number of the record with probe's key, or kNone.
    template <class Probe>
    uint32_t Find(const std::vector<EnumValsRecord>& records, const Probe& probe) const
    {
        if (m_size == 0)
            return kNone;
        for (size_t slot = Home(Key::Hash(probe));; slot = (slot + 1) & (m_slots.size() - 1)) {
            const uint32_t there = m_slots[slot];
            if (there == kNone || Key::Same(probe, records[there]))
                return there;
        }
    }

    size_t Size() const { return m_size; }

    // Every record number in the index, in no particular order.
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        for (uint32_t n : m_slots)
            if (n != kNone)
                visit(n);
    }

private:
    // Fibonacci hashing spreads ids and text hashes alike over the top bits.
    size_t Home(uint64_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }

    void Rehash(size_t slotCount, const std::vector<EnumValsRecord>* records)
    {
        std::vector<uint32_t> old;
        CPageAdvice::Assign(old, slotCount, kNone);
        old.swap(m_slots);
        m_shift = 64 - std::countr_zero(slotCount);
        for (uint32_t n : old) {
            if (n == kNone)
                continue;
            size_t slot = Home(Key::Hash((*records)[n]));
            while (m_slots[slot] != kNone)
                slot = (slot + 1) & (m_slots.size() - 1);
            m_slots[slot] = n;
        }
    }

    std::vector<uint32_t> m_slots;
    unsigned m_shift = 64;
    size_t m_size = 0;
};

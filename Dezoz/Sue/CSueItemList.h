#pragma once
#include "CSueElement.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

class CSueArray;

// The items of an array, read like a vector of element pointers. Items are either held
// (made when the array is built or decoded), or views, as an open array of records keeps
// them: an index only, whose element is made from the array's prototype and decoded from
// the array's copy of its bytes when it is first asked for, and held from then on.
//
// Asking for a view therefore makes elements; walks over every item (text, rows, searches)
// use CSueArray::VisitItems, which makes no more than one scratch element. Same thread as
// the array's owner (the structure decoding library takes no locks).
class CSueItemList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SueElementPtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const SueElementPtr*;
        using reference = const SueElementPtr&;

        const_iterator(const CSueItemList& list, size_t index) : m_list(&list), m_index(index) {}
        reference operator*() const { return (*m_list)[m_index]; }
        pointer operator->() const { return &(*m_list)[m_index]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const CSueItemList* m_list;
        size_t m_index;
    };

    explicit CSueItemList(CSueArray& owner) : m_owner(owner) {}
    CSueItemList(const CSueItemList&) = delete;
    CSueItemList& operator=(const CSueItemList&) = delete;

    size_t size() const { return m_views ? m_count : m_held.size(); }
    bool empty() const { return size() == 0; }
    // The item at index; a view is made and decoded here.
    const SueElementPtr& operator[](size_t index) const;
    // As operator[], and std::out_of_range past the end.
    const SueElementPtr& at(size_t index) const;
    const SueElementPtr& front() const { return (*this)[0]; }
    const SueElementPtr& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, size()}; }

    // Held items.
    void push_back(SueElementPtr item);
    void clear();
    // Held from now on, count of them: views already made are kept, the others are empty
    // pointers for the owner to fill.
    std::vector<SueElementPtr>& Hold(size_t count);

    // Views from now on, count of them; items already made below count are kept.
    void ShowViews(size_t count);
    bool IsViews() const { return m_views; }
    // The item at index when it is held or made, else null.
    const SueElementPtr* Made(size_t index) const;
    // The views made so far, by index.
    const std::map<size_t, SueElementPtr>& MadeViews() const { return m_made; }
    // Deep copies of the other list's held and made items, and its count of views; returns
    // the copy of watched when it is one of them.
    SueElementPtr CopyFrom(const CSueItemList& other, int device, const SueElementPtr& watched);

private:
    CSueArray& m_owner;
    std::vector<SueElementPtr> m_held;
    bool m_views = false;
    size_t m_count = 0;
    mutable std::map<size_t, SueElementPtr> m_made;
};

/*
 * Stores an array's items in one of two forms chosen by m_views: a dense vector of held pointers,
 * or a sparse map filled as indexes are read. Hold and ShowViews switch between the forms and
 * carry over what exists, leaving the form no longer used empty. Reading through operator[] can
 * therefore change the map even on a const list.
 */
#include "CSueItemList.h"

#include "CSueArray.h"

#include <stdexcept>
#include <string>

const SueElementPtr& CSueItemList::operator[](size_t index) const
{
    if (!m_views)
        return m_held[index];
    auto it = m_made.find(index);
    if (it == m_made.end())
        it = m_made.emplace(index, m_owner.MakeView(index)).first;
    return it->second;
}

const SueElementPtr& CSueItemList::at(size_t index) const
{
    if (index >= size())
        throw std::out_of_range("item " + std::to_string(index) + " of " + std::to_string(size()));
    return (*this)[index];
}

void CSueItemList::push_back(SueElementPtr item)
{
    // size() is read first, so a list of views becomes held at its present count and the new item
    // follows at the end.
    Hold(size()).push_back(std::move(item));
}

void CSueItemList::clear()
{
    m_held.clear();
    m_made.clear();
    m_views = false;
    m_count = 0;
}

std::vector<SueElementPtr>& CSueItemList::Hold(size_t count)
{
    if (m_views) {
        m_held.assign(m_count, nullptr);
        for (auto& [index, item] : m_made)
            m_held[index] = std::move(item);
        m_made.clear();
        m_views = false;
    }
    m_held.resize(count);
    return m_held;
}

void CSueItemList::ShowViews(size_t count)
{
    if (!m_views) {
        // Empty pointers are not carried over: a missing map entry is what makes operator[] build
        // the view.
        for (size_t i = 0; i < m_held.size() && i < count; ++i)
            if (m_held[i])
                m_made.emplace(i, std::move(m_held[i]));
        m_held.clear();
        m_views = true;
    }
    // Runs for existing views too: shrinking from 5 to 3 drops the elements made for 3 and 4.
    m_made.erase(m_made.lower_bound(count), m_made.end());
    m_count = count;
}

const SueElementPtr* CSueItemList::Made(size_t index) const
{
    if (!m_views)
        return index < m_held.size() ? &m_held[index] : nullptr;
    const auto it = m_made.find(index);
    return it == m_made.end() ? nullptr : &it->second;
}

SueElementPtr CSueItemList::CopyFrom(const CSueItemList& other, int device, const SueElementPtr& watched)
{
    // Empties this list first, so other must be a different list.
    clear();
    m_views = other.m_views;
    m_count = other.m_count;
    SueElementPtr watchedCopy;
    const auto copy = [&](const SueElementPtr& item) {
        SueElementPtr made = CSueElement::Copy(item, device);
        if (item && item == watched)
            watchedCopy = made;
        return made;
    };
    for (const SueElementPtr& item : other.m_held)
        m_held.push_back(copy(item));
    for (const auto& [index, item] : other.m_made)
        m_made.emplace(index, copy(item));
    return watchedCopy;
}

#pragma once
#include <utility>
#include <vector>

// What an index build saw of each device: pairs of device number and value, in the order
// they were added.
class CDevPtInfo {
public:
    using Item = std::pair<int, int>;

    void Add(int device, int value) { m_items.emplace_back(device, value); }
    const std::vector<Item>& Items() const { return m_items; }
    void Clear() { m_items.clear(); }

private:
    std::vector<Item> m_items;
};

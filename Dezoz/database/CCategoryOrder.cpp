#include "CCategoryOrder.h"

#include "CParallelRun.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

// Below this many numbers per thread a part is not split further.
constexpr size_t kMinPart = 4096;

struct Group {
    std::string_view core, module;
    bool operator==(const Group&) const = default;
};

struct GroupHash {
    size_t operator()(const Group& g) const
    {
        const size_t h = std::hash<std::string_view>()(g.core);
        return h ^ (std::hash<std::string_view>()(g.module) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    }
};

struct Range {
    size_t begin = 0, end = 0;
    size_t Size() const { return end - begin; }
};

// Runs every task of the list once, spread over up to `threads` threads.
void RunAll(size_t count, size_t threads, const std::function<void(size_t)>& task)
{
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;)
            task(i);
    };
    const size_t workers = std::clamp<size_t>(count, 1, std::max<size_t>(threads, 1));
    CParallelRun::Run(std::vector<std::function<void()>>(workers, worker), "db-sort-");
}

// The group of every number, as its rank among the distinct (core, module) pairs in key
// order; groupCount gets their count.
std::vector<uint32_t> GroupRanks(const std::vector<EnumValsRecord>& records, const std::vector<uint32_t>& numbers,
                                 size_t& groupCount)
{
    std::unordered_map<Group, uint32_t, GroupHash> ids;
    std::vector<Group> groups;
    std::vector<uint32_t> groupOf(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const EnumValsRecord& r = records[numbers[i]];
        const auto [it, added] = ids.try_emplace(Group{r.Core, r.Module}, static_cast<uint32_t>(groups.size()));
        if (added)
            groups.push_back(it->first);
        groupOf[i] = it->second;
    }
    std::vector<uint32_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&groups](uint32_t x, uint32_t y) {
        if (const int c = groups[x].core.compare(groups[y].core))
            return c < 0;
        return groups[x].module < groups[y].module;
    });
    std::vector<uint32_t> rank(groups.size());
    for (uint32_t k = 0; k < order.size(); ++k)
        rank[order[k]] = k;
    for (uint32_t& g : groupOf)
        g = rank[g];
    groupCount = groups.size();
    return groupOf;
}

// Stable counting sort of the numbers by group; the groups' ranges in the result.
std::vector<Range> BucketByGroup(std::vector<uint32_t>& numbers, const std::vector<uint32_t>& groupOf,
                                 size_t groupCount)
{
    std::vector<size_t> next(groupCount + 1, 0);
    for (uint32_t g : groupOf)
        ++next[g + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    std::vector<Range> buckets;
    for (size_t g = 0; g + 1 < next.size(); ++g)
        buckets.push_back({next[g], next[g + 1]});
    std::vector<uint32_t> sorted(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        sorted[next[groupOf[i]]++] = numbers[i];
    numbers.swap(sorted);
    return buckets;
}

// Sorts every bucket by name: a bucket larger than a thread's share in parts of that share,
// whose sorted runs are then merged pairwise, the runs doubling each round.
void SortBuckets(const std::vector<EnumValsRecord>& records, std::vector<uint32_t>& numbers,
                 const std::vector<Range>& buckets, size_t threads)
{
    const size_t part = std::max(kMinPart, (numbers.size() + threads - 1) / threads);
    std::vector<Range> parts;
    std::vector<Range> split;
    for (const Range& b : buckets) {
        if (b.Size() > part)
            split.push_back(b);
        for (size_t at = b.begin; at < b.end; at += part)
            parts.push_back({at, std::min(at + part, b.end)});
    }
    std::sort(parts.begin(), parts.end(), [](const Range& x, const Range& y) { return x.Size() > y.Size(); });
    const auto byName = [&records](uint32_t x, uint32_t y) { return records[x].Name.compare(records[y].Name) < 0; };
    uint32_t* const data = numbers.data();
    RunAll(parts.size(), threads, [&](size_t i) { std::sort(data + parts[i].begin, data + parts[i].end, byName); });
    for (size_t width = part; !split.empty(); width *= 2) {
        std::vector<Range> merges; // the second run starts at begin + width
        for (const Range& b : split)
            for (size_t at = b.begin; at + width < b.end; at += 2 * width)
                merges.push_back({at, std::min(at + 2 * width, b.end)});
        std::erase_if(split, [width](const Range& b) { return b.Size() <= 2 * width; });
        RunAll(merges.size(), threads, [&](size_t i) {
            std::inplace_merge(data + merges[i].begin, data + merges[i].begin + width, data + merges[i].end, byName);
        });
    }
}

} // namespace

void CCategoryOrder::Sort(const std::vector<EnumValsRecord>& records, std::vector<uint32_t>& numbers, size_t threads)
{
    size_t groupCount = 0;
    const std::vector<uint32_t> groupOf = GroupRanks(records, numbers, groupCount);
    SortBuckets(records, numbers, BucketByGroup(numbers, groupOf, groupCount), std::max<size_t>(threads, 1));
}

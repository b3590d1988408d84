#pragma once
// What the graph viewer keeps on a point: the trace-message number and the tooltip text.
// Reference counted (starts at 1, owned by whoever made it until it hands the reference on);
// the count is atomic so a point copied on a worker may be released on the user-interface
// thread, but the fields are set before the first hand-over and only read after it.
#include "ChartUserDataHooks.h"

#include <atomic>
#include <cstdint>
#include <string>

class CPointUserData : public SChartPointUserData {
public:
    CPointUserData() = default;
    CPointUserData(std::uint64_t number, std::string tooltip) : number(number), tooltip(std::move(tooltip)) {}

    void AddRef() override;
    void Release() override;
    int References() const { return m_references.load(); }

    std::uint64_t number = 0;
    std::string tooltip;

private:
    ~CPointUserData() override = default;

    std::atomic<int> m_references{1};
};

#pragma once
// An axis' range rules: a range is accepted only when both ends are finite and the minimum is
// not above the maximum; every range the axis takes (set or zoomed) keeps its span between the
// minimal and the maximal span, anchored at the minimum. ZoomAbout scales a range about a value
// by a factor (below 1 zooms in). Value type, any thread.
#include <limits>
#include <utility>

class CAxisSpan {
public:
    static constexpr double kDefaultMinSpan = 0.0;
    static constexpr double kDefaultMaxSpan = std::numeric_limits<double>::max();

    CAxisSpan() = default;
    CAxisSpan(double minSpan, double maxSpan) : m_minSpan(minSpan), m_maxSpan(maxSpan) {}

    double MinSpan() const { return m_minSpan; }
    double MaxSpan() const { return m_maxSpan; }
    // False (limits unchanged) for limits that are not finite, negative or the wrong way round.
    bool SetLimits(double minSpan, double maxSpan);

    static bool IsValidRange(double min, double max);
    std::pair<double, double> Clamp(double min, double max) const;
    static std::pair<double, double> ZoomAbout(double min, double max, double value, double factor);

private:
    double m_minSpan = kDefaultMinSpan;
    double m_maxSpan = kDefaultMaxSpan;
};

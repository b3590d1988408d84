/*
 * Works out an axis' ticks: Step picks a round spacing, Ticks lists the values from FirstTick on,
 * and Label prints one with the decimals Step returned. The caller carries step and decimals
 * between the calls. A zero step, from an empty range, yields no ticks.
 */
#include "CTickRule.h"

#include <cmath>
#include <cstdio>

TickStep CTickRule::Step(double min, double max, int pixelLength, bool horizontal, TickStep previous)
{
    if (min == max)
        return {0.0, previous.decimals};
    const int ticks = pixelLength / (horizontal ? 50 : 25);
    if (ticks <= 0 || !std::isfinite(max - min))
        return previous;
    const double raw = (max - min) / ticks;
    const double power = std::floor(std::log10(raw));
    const double base = std::pow(10.0, power);
    TickStep result{base, power < 0 ? static_cast<int>(-power) : 0};
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        result.step = factor * base;
        if (result.step >= raw)
            break;
    }
    // Range 0..0.7 over 50 pixels: raw 0.7, base 0.1 with one decimal, step 1, which needs none.
    if (result.step == 10.0 * base && result.decimals > 0)
        --result.decimals;
    return result;
}

double CTickRule::FirstTick(double min, double step)
{
    if (std::fabs(step) <= 1e-6)
        return min;
    // trunc rounds toward zero, so a positive minimum can start one step low: 123456.7 by 5000
    // starts at 120000 and moves to 125000.
    double multiple = std::fabs(min) < 1e-6 ? 0.0 : std::trunc(min / step);
    double tick = multiple * step;
    while (tick < min)
        tick = ++multiple * step;
    while ((multiple - 1) * step >= min)
        tick = --multiple * step;
    return tick;
}

std::vector<double> CTickRule::Ticks(double min, double max, double step, int limit)
{
    std::vector<double> ticks;
    if (!(step > 0) || !std::isfinite(min) || !std::isfinite(max))
        return ticks;
    const double first = FirstTick(min, step);
    for (int i = 0; i < limit; ++i) {
        const double tick = first + i * step;
        // The slack keeps a last tick that rounds just above max: 3 * 0.1 exceeds 0.3.
        if (tick > max + step * 1e-9)
            break;
        ticks.push_back(tick);
    }
    return ticks;
}

std::string CTickRule::Label(double value, int decimals)
{
    if (std::fabs(value) < 1e-12 * std::pow(10.0, -decimals))
        value = 0.0; // no "-0.00" from a tick that lands a rounding error below zero
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

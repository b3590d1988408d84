#pragma once
// Where an axis puts its ticks.
// - Step: from the range and the axis length in pixels (one tick per 50 pixels across, per 25
//   pixels upright): raw = span / ticks, base = 10^floor(log10(raw)), and the step is the first
//   of 1, 2, 5, 10 times base not below raw, with the decimals that base needs (one fewer for
//   10 times base). An empty range gives step 0; too short an axis keeps the previous step.
// - FirstTick: the smallest multiple of the step not below the minimum.
// - Ticks: the tick values from the first tick up to the maximum (none for a zero step).
// Pure functions.
#include <string>
#include <vector>

struct TickStep {
    double step = 1.0;
    int decimals = 0;
};

class CTickRule {
public:
    static TickStep Step(double min, double max, int pixelLength, bool horizontal, TickStep previous);
    static double FirstTick(double min, double step);
    // At most `limit` ticks, so a step far below the span cannot flood a draw.
    static std::vector<double> Ticks(double min, double max, double step, int limit = 1000);
    // A standard axis' label: the value with the step's decimals ("%.*f").
    static std::string Label(double value, int decimals);
};

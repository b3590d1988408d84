#pragma once
// The mapping between an axis' values and pixels along it: linear, or logarithmic (base 10,
// positive values only). `start` is the pixel of `min`, `end` that of `max`; a vertical axis
// has start below end on screen (start > end). Value type, any thread.
class CAxisMap {
public:
    CAxisMap() = default;
    CAxisMap(double min, double max, double startPixel, double endPixel, bool logarithmic = false);

    double ToPixel(double value) const { return m_log ? LogPixel(value) : m_start + (value - m_min) * m_factor; }
    double ToValue(double pixel) const;
    double Min() const { return m_min; }
    double Max() const { return m_max; }
    double StartPixel() const { return m_start; }
    double EndPixel() const { return m_end; }

private:
    double LogPixel(double value) const;
    double Scaled(double value) const;
    double Unscaled(double scaled) const;

    double m_min = 0;
    double m_max = 1;
    double m_start = 0;
    double m_end = 1;
    bool m_log = false;
    double m_factor = 0; // pixels a unit of a linear map (0 for an empty range)
};

#pragma once
// Colour maps and normalisations for charts that colour cells or points by value (heat maps, colour
// bars). A map turns a position in [0, 1] into a colour from a lookup table of N entries built by
// linear interpolation between colour stops; a normalisation turns a data value into that position.
#include <utility>
#include <variant>
#include <vector>

#include "platform/chart/color.hpp"

namespace korva_free::chart {

class LinearColormap {
public:
    // Stops evenly spaced over [0, 1] (at least two colours).
    explicit LinearColormap(const std::vector<Color>& colors, int n = 256);
    // Stops at the given positions: increasing, from 0 to 1. Throws ValueError otherwise.
    explicit LinearColormap(const std::vector<std::pair<double, Color>>& stops, int n = 256);

    // The colour at position t: the table entry floor(t·N), clipped to the first and last entry;
    // NaN gives a fully transparent colour.
    Color operator()(double t) const;
    int size() const { return static_cast<int>(table_.size()); }

private:
    std::vector<Color> table_;
};

// Linear map of [vmin, vmax] onto [0, 1] (values outside land outside; vmin == vmax maps to 0).
struct Normalize {
    double vmin = 0.0;
    double vmax = 1.0;
    double operator()(double value) const;
};

// Two linear pieces meeting at vcenter: vmin -> 0, vcenter -> 0.5, vmax -> 1, clipped to [0, 1], so
// that values on either side of a centre (such as zero) get the two halves of a diverging map.
// Requires vmin < vcenter < vmax (ValueError otherwise).
class TwoSlopeNorm {
public:
    TwoSlopeNorm(double vmin, double vcenter, double vmax);
    double operator()(double value) const;
    double vmin() const { return vmin_; }
    double vcenter() const { return vcenter_; }
    double vmax() const { return vmax_; }

private:
    double vmin_, vcenter_, vmax_;
};

// A colour map with the normalisation that takes data values to its positions: what a heat map's
// cells and its colour bar share.
struct ColorScale {
    LinearColormap cmap;
    std::variant<Normalize, TwoSlopeNorm> norm = Normalize{};

    double position(double value) const;          // the value's place in [0, 1] (may fall outside)
    Color operator()(double value) const { return cmap(position(value)); }
    double vmin() const;
    double vmax() const;
};

// The perceptually uniform "viridis" map, from dark purple (#440154) through blue and green to
// yellow (#fde725), by linear interpolation between 52 evenly spaced colours of it.
LinearColormap viridis(int n = 256);

}  // namespace korva_free::chart

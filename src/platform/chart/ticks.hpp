#pragma once
// Automatic ticks of an axis: round steps (1, 2, 2.5, 5 times a power of ten) giving at most `nbins`
// intervals over the view, and their default text: every tick with the decimals the step needs,
// negative values with a true minus sign.
#include <string>
#include <vector>

namespace korva_free::chart {

// Ticks inside [lo, hi] (lo < hi), at multiples of the chosen step.
std::vector<double> auto_ticks(double lo, double hi, int nbins);

// The default tick texts of a set of ticks: a common number of decimals (that of the finest step).
std::vector<std::string> default_tick_texts(const std::vector<double>& ticks);

// The view limits of data spanning [lo, hi]: 5 % margins on each side, except that a margin stops at a
// sticky value (a bar baseline) it would cross; a single value gets a small view around it.
struct ViewLimits {
    double lo, hi;
};
ViewLimits auto_limits(double lo, double hi, const std::vector<double>& sticky = {});

}  // namespace korva_free::chart

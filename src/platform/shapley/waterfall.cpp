#include "platform/shapley/waterfall.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "platform/chart/back_end.hpp"
#include "platform/chart/layout.hpp"
#include "platform/chart/text_metrics.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::shapley {
namespace {

constexpr double kRowInches = 0.5;       // figure height per row
constexpr double kFrameInches = 1.5;     // figure height besides the rows
constexpr double kWidthInches = 8.0;
constexpr double kHalfArrow = 0.3;       // half the arrow's thickness, in rows
constexpr double kHeadInches = 0.1;      // length of an arrow's head
constexpr double kTextPadInches = 0.05;  // room around a value text inside its arrow
constexpr double kGapInches = 0.06;      // between an arrow's head and a value text beside it
constexpr double kLabelGapInches = 0.1;  // between the row labels and the plot
constexpr double kValueSize = 10.0;
constexpr double kLabelSize = 12.0;
constexpr double kEndSize = 11.0;
constexpr double kOuterRows = 1.2;       // room below the bottom row and above the top row, in rows
constexpr double kEndLabelRows = 0.6;    // distance of the E[f(X)] and f(x) texts from their rows
constexpr const char* kGuideColor = "#888888";
constexpr const char* kRuleColor = "#e3e3e3";

// One drawn row: its label, its contribution, and where its arrow starts and ends.
struct Row {
    std::string label;
    double value = 0.0;
    double start = 0.0;
    double end = 0.0;
};

std::string display_text(const Value& v) {
    if (v.is_real()) return std::isnan(v.as_double()) ? "NaN" : pyfmt::format(v.as_double(), ".4g");
    return v.str();
}

// The rows top to bottom: the largest contributions by name, the rest summed into one row.
std::vector<Row> rows_of(const Explanation& e) {
    const auto p = static_cast<std::size_t>(e.values.size());
    std::vector<std::size_t> order(p);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::abs(e.values(static_cast<Eigen::Index>(a))) > std::abs(e.values(static_cast<Eigen::Index>(b)));
    });
    const std::size_t named = p <= max_waterfall_rows ? p : max_waterfall_rows - 1;
    std::vector<Row> rows;
    for (std::size_t r = 0; r < named; ++r) {
        const std::size_t j = order[r];
        const std::string shown = j < e.display_data.size() ? display_text(e.display_data[j]) : "";
        const std::string name = j < e.feature_names.size() ? e.feature_names[j] : "";
        rows.push_back({shown + " = " + name, e.values(static_cast<Eigen::Index>(j))});
    }
    if (named < p) {
        double rest = 0.0;
        for (std::size_t r = named; r < p; ++r) rest += e.values(static_cast<Eigen::Index>(order[r]));
        rows.push_back({std::to_string(p - named) + " other features", rest});
    }
    // The chain runs bottom-up from the base value.
    double at = e.base_value;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        it->start = at;
        it->end = at + it->value;
        at = it->end;
    }
    return rows;
}

// Decimals that give the largest contribution three significant digits (0 to 6).
int decimals_for(const std::vector<Row>& rows) {
    double largest = 0.0;
    for (const Row& r : rows)
        if (std::isfinite(r.value)) largest = std::max(largest, std::abs(r.value));
    if (largest == 0.0) return 2;
    return std::clamp(2 - static_cast<int>(std::floor(std::log10(largest))), 0, 6);
}

// An exact zero is neither an increase nor a decrease: it carries no sign ("0.00", never "-0.00").
std::string fixed_text(double v, int decimals, bool sign) {
    if (v == 0.0) v = 0.0, sign = false;
    return pyfmt::format(v, std::string(sign ? "+" : "") + "." + std::to_string(decimals) + "f");
}

double text_inches(const std::string& text, double size) {
    return chart::measure_text(text, size, chart::FontWeight::normal).width / chart::kPointsPerInch;
}

// Whether a value text fits inside its arrow, at `per_inch` data units per inch.
bool fits_inside(const Row& row, const std::string& text, double per_inch) {
    const double length = std::abs(row.value) / per_inch;
    return length - std::min(kHeadInches, length) >= text_inches(text, kValueSize) + 2.0 * kTextPadInches;
}

bool finite(const Row& r) { return std::isfinite(r.start) && std::isfinite(r.end); }

struct XRange {
    double lo, hi;
};

// The view that holds every arrow, the value texts beside arrows and the two end labels, for an
// axes `width` inches wide. The room a text needs depends on the scale, which depends on the room:
// a few rounds settle it.
XRange x_range(const std::vector<Row>& rows, const std::vector<std::string>& texts,
               const std::vector<std::string>& end_texts, double base, double fx, double width) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : {base, fx})
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    for (const Row& r : rows)
        if (finite(r)) lo = std::min({lo, r.start, r.end}), hi = std::max({hi, r.start, r.end});
    if (!(lo <= hi)) return {0.0, 1.0};
    const double span = hi > lo ? hi - lo : (hi != 0.0 ? 0.1 * std::abs(hi) : 1.0);
    XRange view{lo - 0.05 * span, hi + 0.05 * span};
    for (int round = 0; round < 4; ++round) {
        const double per_inch = (view.hi - view.lo) / width;
        XRange need{lo - 0.05 * span, hi + 0.05 * span};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!finite(rows[i]) || fits_inside(rows[i], texts[i], per_inch)) continue;
            const double reach = (kGapInches + text_inches(texts[i], kValueSize)) * per_inch;
            if (rows[i].value >= 0.0) need.hi = std::max(need.hi, rows[i].end + reach);
            else need.lo = std::min(need.lo, rows[i].end - reach);
        }
        const double ends[] = {base, fx};
        for (int k = 0; k < 2; ++k) {
            if (!std::isfinite(ends[k])) continue;
            const double half = 0.5 * text_inches(end_texts[static_cast<std::size_t>(k)], kEndSize) * per_inch;
            need.lo = std::min(need.lo, ends[k] - half);
            need.hi = std::max(need.hi, ends[k] + half);
        }
        view = need;
    }
    return view;
}

// The arrow of one row at height y: a bar ending in a head that points the way the value goes.
void draw_arrow(chart::Axes& ax, const Row& row, double y, double per_inch) {
    if (!finite(row) || row.value == 0.0) return;
    const double dir = row.value > 0.0 ? 1.0 : -1.0;
    const double head = std::min(kHeadInches * per_inch, std::abs(row.value));
    const double neck = row.end - dir * head;
    ax.fill({row.start, neck, row.end, neck, row.start},
            {y - kHalfArrow, y - kHalfArrow, y, y + kHalfArrow, y + kHalfArrow},
            {.color = chart::Color(row.value > 0.0 ? waterfall_up_color : waterfall_down_color), .zorder = 2.0});
}

void draw_value_text(chart::Axes& ax, const Row& row, const std::string& text, double y, double per_inch) {
    if (!finite(row)) return;
    const chart::Color color = row.value > 0.0 ? waterfall_up_color : row.value < 0.0 ? waterfall_down_color : kGuideColor;
    if (row.value != 0.0 && fits_inside(row, text, per_inch)) {
        const double head = std::min(kHeadInches * per_inch, std::abs(row.value));
        const double middle = (row.start + row.end - (row.value > 0.0 ? head : -head)) / 2.0;
        ax.text(middle, y, text,
                {.size = kValueSize, .color = "white", .ha = chart::HAlign::center, .va = chart::VAlign::center_baseline});
        return;
    }
    const bool right = row.value >= 0.0;
    const double x = row.end + (right ? 1.0 : -1.0) * kGapInches * per_inch;
    ax.text(x, y, text,
            {.size = kValueSize, .color = color, .ha = right ? chart::HAlign::left : chart::HAlign::right,
             .va = chart::VAlign::center_baseline});
}

// A dashed guide at x from height y0 to y1 with a label at its far end.
void draw_end(chart::Axes& ax, double x, double y0, double y1, const std::string& text, bool above) {
    if (!std::isfinite(x)) return;
    ax.plot({x, x}, {y0, y1}, {.color = chart::Color(kGuideColor), .linewidth = 1.0, .style = chart::LineStyle::dashed});
    ax.text(x, y1, text,
            {.size = kEndSize, .color = kGuideColor, .ha = chart::HAlign::center,
             .va = above ? chart::VAlign::bottom : chart::VAlign::top});
}

// The width of the plot in inches: the axes box of a figure of this size (no tight layout, so it does
// not depend on what is drawn).
double axes_width(const chart::Figure& empty) { return chart::lay_out(empty).axes_boxes.at(0).width(); }

}  // namespace

chart::Figure waterfall_figure(const Explanation& explanation) {
    const std::vector<Row> rows = rows_of(explanation);
    const auto n_rows = static_cast<double>(rows.size());
    chart::Figure fig = chart::Figure::subplots(kWidthInches, kRowInches * n_rows + kFrameInches);
    const double width = axes_width(fig);

    const double base = explanation.base_value;
    const double fx = base + explanation.values.sum();
    const int decimals = decimals_for(rows);
    std::vector<std::string> texts;
    for (const Row& r : rows) texts.push_back(fixed_text(r.value, decimals, true));
    const std::vector<std::string> end_texts = {"E[f(X)] = " + fixed_text(base, decimals, false),
                                                "f(x) = " + fixed_text(fx, decimals, false)};
    const XRange view = x_range(rows, texts, end_texts, base, fx, width);
    const double per_inch = (view.hi - view.lo) / width;

    chart::Axes& ax = fig.ax();
    const double top = n_rows - 1.0;
    ax.x.limits = std::pair{view.lo, view.hi};
    ax.y.limits = std::pair{-kOuterRows, top + kOuterRows};
    ax.y.visible = false;
    ax.frame_on = false;
    ax.axhline(-kOuterRows, {.color = "black", .linewidth = 0.8});
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double y = top - static_cast<double>(r);
        ax.axhline(y, {.color = kRuleColor, .linewidth = 0.6, .style = chart::LineStyle::dashed, .zorder = 0.5});
        draw_arrow(ax, rows[r], y, per_inch);
        draw_value_text(ax, rows[r], texts[r], y, per_inch);
        ax.text(view.lo - kLabelGapInches * per_inch, y, rows[r].label,
                {.size = kLabelSize, .color = "#333333", .ha = chart::HAlign::right, .va = chart::VAlign::center_baseline});
        // The link to the arrow above, which starts where this one ends.
        if (r > 0 && finite(rows[r]))
            ax.plot({rows[r].end, rows[r].end}, {y + kHalfArrow, y + 1.0 - kHalfArrow},
                    {.color = chart::Color(kGuideColor), .linewidth = 0.8, .style = chart::LineStyle::dotted});
    }
    draw_end(ax, base, -kHalfArrow, -kEndLabelRows, end_texts[0], false);
    draw_end(ax, fx, top + kHalfArrow, top + kEndLabelRows, end_texts[1], true);
    return fig;
}

void plot_waterfall(const Explanation& explanation, const std::string& path) {
    const chart::Figure fig = waterfall_figure(explanation);
    chart::save_png(fig, path, {.dpi = 500.0, .bbox_tight = true});
    chart::show(fig);
}

}  // namespace korva_free::shapley

#pragma once
// One axes of a figure: its drawn elements, its two axis descriptions (x and y; on a polar axes the
// angle and the radius), title, grid and legend. The add operations fill the records of artists.hpp
// with matplotlib-like defaults; everything stays readable and changeable afterwards.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/artists.hpp"

namespace korva_free::chart {

enum class AxesKind { cartesian, polar };

struct TickLabelStyle {
    double size = 10.0;
    double rotation = 0.0;           // degrees
    std::optional<HAlign> ha{};      // None: centred under x ticks, right-aligned beside y ticks
    Color color = "black";
};

struct AxisSpec {
    std::optional<std::pair<double, double>> limits{};       // None: the data range with 5 % margins
    bool inverted = false;                                    // larger values towards the origin side
    std::optional<std::vector<double>> ticks{};               // None: round values chosen automatically
    std::optional<std::vector<std::string>> tick_labels{};    // None: the formatter's text of each tick
    std::function<std::string(double)> formatter{};           // empty: the default formatter's text
    // The default formatter (no `formatter`, no `tick_labels`): its offset switch and the power of ten
    // it factors out of the tick texts into the offset text at the end of the axis (0: none; the
    // automatic texts factor none out until a caller sets one).
    bool use_offset = true;
    int order_of_magnitude = 0;
    bool offset_text_visible = true;
    TickLabelStyle tick_style{};
    bool visible = true;                                      // tick marks and tick labels
    bool tick_labels_visible = true;                          // false: the tick marks alone
    // Per entry of `ticks`, whether its label is drawn (thinned labels); empty: every label.
    std::vector<bool> tick_label_shown{};
    std::string label;                                        // axis label text
    TextStyle label_style{};
};

// A colour bar beside a cartesian axes: the axes keeps 1 − fraction − pad of its width, the gap takes
// `pad` and the bar `fraction`; the bar is as tall as the axes and carries its ticks on the right.
struct ColorBar {
    ColorScale scale;
    double fraction = 0.15;
    double pad = 0.05;
    std::string label{};
};

// Which frame lines (spines) of a cartesian axes are drawn.
struct Spines {
    bool left = true, right = true, top = true, bottom = true;
};

struct Title {
    std::string text{};
    TextStyle style{.size = 12.0};
    double pad = 6.0;  // points between the axes (and its top decorations) and the title's baseline
};

struct GridSpec {
    bool visible = false;
    Color color = "#b0b0b0";
    double alpha = 1.0;
    double linewidth = 0.8;
    LineStyle style = LineStyle::solid;
    bool x = true, y = true;  // which axis draws grid lines
};

enum class LegendLoc {
    best, upper_right, upper_left, lower_left, lower_right, right,
    center_left, center_right, lower_center, upper_center, center
};

struct LegendSpec {
    LegendLoc loc = LegendLoc::best;
    std::optional<Point> anchor{};  // bbox_to_anchor as a point in axes coordinates
    bool frameon = true;
    double fontsize = 10.0;
};

struct PolarSpec {
    double theta_offset = 0.0;       // screen direction of angle 0, radians counter-clockwise from east
    int theta_direction = 1;         // 1 counter-clockwise, -1 clockwise
    double rlabel_position = 22.5;   // angle (degrees) at which radial tick labels stand
    Color frame_color = "black";     // the outer circle
};

// Options of the add operations; every field has the default a plain call gets.
struct PieOptions {
    std::vector<std::string> labels{};
    std::vector<Color> colors{};                        // taken in turn; empty: the default cycle
    std::function<std::string(double)> autopct{};       // percentage (0..100) -> wedge text; empty: none
    double startangle = 0.0;                            // degrees counter-clockwise from east
    bool counterclock = true;
    double radius = 1.0;
    double labeldistance = 1.1;                         // label centre, in radii
    double pctdistance = 0.6;                           // percentage text centre, in radii
    double text_size = 10.0;                            // size of labels and percentage texts
};

// Indices of what a pie added: wedges into `artists`, label and percentage texts into `texts`.
struct PieParts {
    std::vector<std::size_t> wedges;
    std::vector<std::size_t> texts;
    std::vector<std::size_t> autotexts;
};

struct BarOptions {
    double width = 0.8;                  // bar width (barh: bar height) in data units
    double bottom = 0.0;                 // baseline (barh: left edge)
    std::vector<Color> colors{};         // per bar, taken in turn; empty: the next cycle colour
    Color edgecolor = "none";
    double linewidth = 1.0;              // edge width when there is an edge
    double alpha = 1.0;
    std::string label{};
    double zorder = 1.0;
};

struct LineOptions {
    std::optional<Color> color{};        // None: the next cycle colour
    double linewidth = 1.5;
    LineStyle style = LineStyle::solid;
    Marker marker = Marker::none;
    double markersize = 6.0;
    double alpha = 1.0;
    std::string label{};
    double zorder = 2.0;
};

struct ScatterOptions {
    std::optional<Color> color{};
    double area = 36.0;
    Marker marker = Marker::circle;
    double alpha = 1.0;
    std::string label{};
    double zorder = 1.0;
};

struct FillOptions {
    std::optional<Color> color{};
    Color edgecolor = "none";
    double linewidth = 0.0;
    double alpha = 1.0;
    std::string label{};
    double zorder = 1.0;
};

struct HLineOptions {
    Color color = "black";
    double linewidth = 1.5;
    LineStyle style = LineStyle::solid;
    double alpha = 1.0;
    double xmin = 0.0, xmax = 1.0;
    std::string label{};
    double zorder = 2.0;
};

// An arrow from (x, y) to (x + dx, y + dy) in data units: a shaft of `width` and a head of
// `head_width` by `head_length` (None: 3 × width and 1.5 × head width), drawn as one polygon.
struct ArrowOptions {
    double width = 0.001;
    std::optional<double> head_width{};
    std::optional<double> head_length{};
    Color color = "black";
    double alpha = 1.0;
    double zorder = 1.0;
};

class Axes {
public:
    explicit Axes(AxesKind kind = AxesKind::cartesian) : kind(kind) {}

    AxesKind kind;
    std::vector<Artist> artists;
    std::vector<Text> texts;
    AxisSpec x, y;
    Title title;
    GridSpec grid;
    std::optional<LegendSpec> legend;
    PolarSpec polar;
    bool frame_on = true;      // spines (polar: the outer circle)
    bool aspect_equal = false; // one data unit as long on both axes (the box shrinks to fit, centred)
    bool axis_on = true;       // false: no spines, ticks, labels or grid at all
    Spines spines;             // cartesian: each frame line on its own (with frame_on)
    std::optional<ColorBar> colorbar;
    int cell = 0;              // the figure's grid cell it stands in, row by row
    // A secondary axes over its cell's axes: that axes' x view, its own y scale with ticks and label
    // on the right, no background and no frame, so the axes below shows through.
    bool secondary = false;

    PieParts pie(const std::vector<double>& shares, const PieOptions& options = {});
    std::vector<Rectangle> bar(const std::vector<double>& x, const std::vector<double>& heights,
                               const BarOptions& options = {});
    std::vector<Rectangle> barh(const std::vector<double>& y, const std::vector<double>& widths,
                                const BarOptions& options = {});
    void plot(const std::vector<double>& x, const std::vector<double>& y, const LineOptions& options = {});
    void scatter(const std::vector<double>& x, const std::vector<double>& y, const ScatterOptions& options = {});
    void fill(const std::vector<double>& x, const std::vector<double>& y, const FillOptions& options = {});
    void axhline(double y, const HLineOptions& options = {});
    // Shows a matrix (rows of equal length) as an image of coloured cells: equal units, the view
    // fitted to the cells and row 0 at the top. Returns the index of the image in `artists`.
    std::size_t imshow(const std::vector<std::vector<double>>& values, ColorScale scale);
    // A colour bar for `scale` beside the axes (fraction and pad as ColorBar says).
    void add_colorbar(ColorScale scale, double fraction = 0.15, double pad = 0.05, std::string label = {});
    void arrow(double x, double y, double dx, double dy, const ArrowOptions& options = {});
    // Adds a text and returns its index into `texts`.
    std::size_t text(double x, double y, std::string text, const TextStyle& style = {}, Coords coords = Coords::data);

    void set_title(std::string text, const TextStyle& style = {.size = 12.0}, double pad = 6.0);
    void set_xticks(std::vector<double> ticks, std::optional<std::vector<std::string>> labels = std::nullopt,
                    const TickLabelStyle& style = {});
    void set_yticks(std::vector<double> ticks, std::optional<std::vector<std::string>> labels = std::nullopt,
                    const TickLabelStyle& style = {});
    void set_xlabel(std::string text, const TextStyle& style = {});
    void set_ylabel(std::string text, const TextStyle& style = {});
    void set_theta_zero_location(const std::string& where);  // "N", "E", "S", "W"

    // Artists of one kind, in insertion order (for callers that adjust them and for tests).
    template <class T>
    std::vector<const T*> all() const {
        std::vector<const T*> out;
        for (const auto& a : artists)
            if (const T* p = std::get_if<T>(&a)) out.push_back(p);
        return out;
    }

private:
    std::vector<Rectangle> bars(const std::vector<double>& at, const std::vector<double>& lengths,
                                const BarOptions& options, bool horizontal);
    Color next_color();
    int next_seq() { return seq_++; }
    std::size_t cycle_ = 0;
    int seq_ = 0;
};

}  // namespace korva_free::chart

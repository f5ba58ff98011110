/*
 * Records plotting calls as plain artist and text entries on an axes and sets the axis state that
 * goes with them; nothing is rendered here. Artists and texts take their sequence numbers from the
 * same source, so insertion order can be compared across the two lists. Calls that fall back on
 * the default colours share one cycle, so earlier calls decide which colour comes next. Calls that
 * return positions give indices into those lists, which stay valid as the lists grow, where
 * references might not.
 */
#include "platform/chart/axes.hpp"

#include <cmath>
#include <numbers>

#include "korva_free/errors.hpp"

namespace korva_free::chart {
namespace {

void check_same_length(std::size_t a, std::size_t b, const char* what) {
    if (a != b) throw ValueError(std::string(what) + ": x and y must have the same length");
}

// The lengths are compared before anything is assigned, so a rejected call leaves the axis
// unchanged. Passing no labels clears those of an earlier call, while an empty label list is
// accepted only with empty ticks.
void set_ticks(AxisSpec& axis, std::vector<double> ticks, std::optional<std::vector<std::string>> labels,
               const TickLabelStyle& style) {
    if (labels && labels->size() != ticks.size())
        throw ValueError("The number of FixedLocator locations does not match the number of labels");
    axis.ticks = std::move(ticks);
    axis.tick_labels = std::move(labels);
    axis.tick_style = style;
}

}  // namespace

Color Axes::next_color() {
    const auto& cycle = default_cycle();
    // The counter only grows and the remainder wraps it, so colours repeat once the cycle is used
    // up.
    return cycle[cycle_++ % cycle.size()];
}

PieParts Axes::pie(const std::vector<double>& shares, const PieOptions& options) {
    double total = 0.0;
    for (double s : shares) {
        // The finiteness test is needed beside the sign test, because NaN < 0 is false and would
        // let a NaN spoil the total.
        if (!std::isfinite(s) || s < 0.0) throw ValueError("Wedge sizes 'x' must be non negative values");
        total += s;
    }
    // Also rejects an empty list, whose total is 0. All checks come before the first wedge is
    // stored, so a failed one adds nothing to the axes.
    if (!(total > 0.0)) throw ValueError("Wedge sizes 'x' must not all be zero");
    if (!options.labels.empty() && options.labels.size() != shares.size())
        throw ValueError("'labels' must be of length 'x'");

    PieParts parts;
    double theta1 = options.startangle / 360.0;  // in turns
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const double frac = shares[i] / total;
        const double theta2 = options.counterclock ? theta1 + frac : theta1 - frac;
        // The mean of two angles in turns, times 2π, is π times their sum. Shares 1 and 3 from
        // startangle 90 counter-clockwise give the first wedge 0.25 to 0.5 turns, that is 90 to
        // 180 degrees, with its middle at 0.75π, or 135 degrees.
        const double thetam = std::numbers::pi * (theta1 + theta2);  // mid angle in radians
        Wedge w;
        w.r = options.radius;
        // Going clockwise, theta2 lies below theta1; ordering them keeps the theta1 <= theta2 that
        // Wedge requires.
        w.theta1 = 360.0 * std::min(theta1, theta2);
        w.theta2 = 360.0 * std::max(theta1, theta2);
        w.face = options.colors.empty() ? next_color() : options.colors[i % options.colors.size()];
        w.label = options.labels.empty() ? std::string() : options.labels[i];
        w.seq = next_seq();
        // The size before the append is the index the wedge is about to get, so this line has to
        // precede the emplace.
        parts.wedges.push_back(artists.size());
        artists.emplace_back(std::move(w));

        if (!options.labels.empty()) {
            const double xt = options.labeldistance * options.radius * std::cos(thetam);
            const double yt = options.labeldistance * options.radius * std::sin(thetam);
            // Labels on the right half start at their anchor and run outwards, and vice versa.
            parts.texts.push_back(text(xt, yt, options.labels[i],
                                       {.size = options.text_size, .ha = xt > 0 ? HAlign::left : HAlign::right,
                                        .va = VAlign::center}));
        }
        // The formatter receives a percentage from 0 to 100, not a fraction.
        if (options.autopct) {
            const double xt = options.pctdistance * options.radius * std::cos(thetam);
            const double yt = options.pctdistance * options.radius * std::sin(thetam);
            parts.autotexts.push_back(text(xt, yt, options.autopct(100.0 * frac),
                                           {.size = options.text_size, .ha = HAlign::center, .va = VAlign::center}));
        }
        theta1 = theta2;
    }
    // A pie is a circle: equal units, no frame or ticks, room around it for the labels.
    aspect_equal = true;
    frame_on = false;
    x.ticks = std::vector<double>{};
    y.ticks = std::vector<double>{};
    x.limits = std::pair{-1.25 * options.radius, 1.25 * options.radius};
    y.limits = std::pair{-1.25 * options.radius, 1.25 * options.radius};
    return parts;
}

std::vector<Rectangle> Axes::bars(const std::vector<double>& at, const std::vector<double>& lengths,
                                  const BarOptions& options, bool horizontal) {
    check_same_length(at.size(), lengths.size(), horizontal ? "barh" : "bar");
    // Taken once, outside the loop, so all bars of a call share one colour and the cycle moves by
    // a single step, even for an empty call.
    const Color cycled = options.colors.empty() ? next_color() : Color();
    std::vector<Rectangle> out;
    for (std::size_t i = 0; i < at.size(); ++i) {
        // Along the bar: from the baseline by its length; across: centred on its position.
        const double across = at[i] - options.width / 2.0;
        // A bar at 2 of width 0.8 and length 5 on baseline 0 gets x = 1.6, y = 0, width 0.8,
        // height 5; drawn horizontally it gets x = 0, y = 1.6, width 5, height 0.8. Given colours
        // repeat when there are fewer than bars, and only the first bar carries the label, so a
        // series is labelled once.
        Rectangle r{.x = horizontal ? options.bottom : across, .y = horizontal ? across : options.bottom,
                    .width = horizontal ? lengths[i] : options.width, .height = horizontal ? options.width : lengths[i],
                    .horizontal = horizontal,
                    .face = options.colors.empty() ? cycled : options.colors[i % options.colors.size()],
                    .edge = options.edgecolor, .linewidth = options.edgecolor.is_none() ? 0.0 : options.linewidth,
                    .alpha = options.alpha, .label = i == 0 ? options.label : std::string(),
                    .zorder = options.zorder, .seq = next_seq()};
        // The caller gets copies, so changing a returned rectangle does not change the drawing.
        // The copy must be made before the move below.
        out.push_back(r);
        artists.emplace_back(std::move(r));
    }
    return out;
}

std::vector<Rectangle> Axes::bar(const std::vector<double>& xs, const std::vector<double>& heights,
                                 const BarOptions& options) {
    return bars(xs, heights, options, false);
}

std::vector<Rectangle> Axes::barh(const std::vector<double>& ys, const std::vector<double>& widths,
                                  const BarOptions& options) {
    return bars(ys, widths, options, true);
}

void Axes::plot(const std::vector<double>& xs, const std::vector<double>& ys, const LineOptions& options) {
    // Checked before a colour is taken, so a rejected call neither stores a line nor advances the
    // cycle.
    check_same_length(xs.size(), ys.size(), "plot");
    artists.emplace_back(Line{.x = xs, .y = ys, .color = options.color ? *options.color : next_color(),
                              .linewidth = options.linewidth, .style = options.style, .marker = options.marker,
                              .markersize = options.markersize, .alpha = options.alpha, .label = options.label,
                              .zorder = options.zorder, .seq = next_seq()});
}

void Axes::scatter(const std::vector<double>& xs, const std::vector<double>& ys, const ScatterOptions& options) {
    check_same_length(xs.size(), ys.size(), "scatter");
    artists.emplace_back(Scatter{.x = xs, .y = ys, .color = options.color ? *options.color : next_color(),
                                 .area = options.area, .marker = options.marker, .alpha = options.alpha,
                                 .label = options.label, .zorder = options.zorder, .seq = next_seq()});
}

void Axes::fill(const std::vector<double>& xs, const std::vector<double>& ys, const FillOptions& options) {
    check_same_length(xs.size(), ys.size(), "fill");
    artists.emplace_back(Polygon{.x = xs, .y = ys, .face = options.color ? *options.color : next_color(),
                                 .edge = options.edgecolor, .linewidth = options.linewidth, .alpha = options.alpha,
                                 .label = options.label, .zorder = options.zorder, .seq = next_seq()});
}

void Axes::axhline(double level, const HLineOptions& options) {
    // The colour comes straight from the options, so reference lines never use up a cycle colour.
    // A level that is not finite is still stored here; the layout skips it.
    artists.emplace_back(HLine{.y = level, .xmin = options.xmin, .xmax = options.xmax, .color = options.color,
                               .linewidth = options.linewidth, .style = options.style, .alpha = options.alpha,
                               .label = options.label, .zorder = options.zorder, .seq = next_seq()});
}

std::size_t Axes::imshow(const std::vector<std::vector<double>>& values, ColorScale scale) {
    // Built locally and appended last: if a ragged row throws, the axes keeps its artists and
    // limits, and only a sequence number is spent.
    Image image{.scale = std::move(scale), .seq = next_seq()};
    image.rows = static_cast<int>(values.size());
    // The first row sets the width that every other row must match; no rows at all gives 0
    // columns.
    image.cols = values.empty() ? 0 : static_cast<int>(values.front().size());
    for (const auto& row : values) {
        if (static_cast<int>(row.size()) != image.cols) throw ValueError("imshow: every row must have the same length");
        image.values.insert(image.values.end(), row.begin(), row.end());
    }
    aspect_equal = true;
    // The half-unit margin puts cell centres on whole numbers, so ticks at 0, 1, 2 fall in the
    // middle of cells. Inverting y below puts row 0 at the top.
    x.limits = std::pair{-0.5, image.cols - 0.5};
    y.limits = std::pair{-0.5, image.rows - 0.5};
    y.inverted = true;
    artists.emplace_back(std::move(image));
    return artists.size() - 1;
}

void Axes::add_colorbar(ColorScale scale, double fraction, double pad, std::string label) {
    // Written as a negated condition so that a NaN fraction or pad is rejected too. A fraction of
    // 0.15 with a pad of 0.05 leaves 0.8 of the width.
    if (!(fraction > 0.0 && pad >= 0.0 && fraction + pad < 1.0))
        throw ValueError("a colour bar needs a positive fraction and pad that leave the axes some width");
    // Replaces the bar set by an earlier call.
    colorbar = ColorBar{.scale = std::move(scale), .fraction = fraction, .pad = pad, .label = std::move(label)};
}

void Axes::arrow(double x0, double y0, double dx, double dy, const ArrowOptions& options) {
    const double length = std::hypot(dx, dy);
    // A zero vector has no direction, and dividing by its length would give NaN; such an arrow is
    // dropped silently.
    if (length == 0.0) return;
    const double head_width = options.head_width.value_or(3.0 * options.width);
    // Capped at the arrow's length so the shaft cannot become negative. Width 0.1 gives a head 0.3
    // wide and 0.45 long by default; an arrow only 0.3 long is then all head.
    const double head_length = std::min(options.head_length.value_or(1.5 * head_width), length);
    // Unit vectors along and across the arrow.
    const double ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
    const double shaft = length - head_length, hw = options.width / 2.0, hh = head_width / 2.0;
    // Pairs are (across, along), running up one side from the tail, over the tip and down the
    // other. The polygon closes itself along the tail, so the first point is not repeated.
    const std::vector<std::pair<double, double>> outline = {
        {-hw, 0.0}, {-hw, shaft}, {-hh, shaft}, {0.0, length}, {hh, shaft}, {hw, shaft}, {hw, 0.0}};
    Polygon p{.face = options.color, .alpha = options.alpha, .zorder = options.zorder, .seq = next_seq()};
    for (const auto& [across, along] : outline) {
        // Rotates and shifts the outline into data coordinates. For an arrow from (0, 0) pointing
        // along +x, u = (1, 0) and n = (0, 1), so the head corner (hh, shaft) lands at (shaft,
        // hh).
        p.x.push_back(x0 + along * ux + across * nx);
        p.y.push_back(y0 + along * uy + across * ny);
    }
    artists.emplace_back(std::move(p));
}

std::size_t Axes::text(double px, double py, std::string content, const TextStyle& style, Coords coords) {
    // Empty content is stored as well, which keeps the returned index meaningful; add_artists
    // passes over it.
    texts.push_back(Text{.text = std::move(content), .position = {px, py}, .coords = coords, .style = style,
                         .seq = next_seq()});
    return texts.size() - 1;
}

void Axes::set_title(std::string text_, const TextStyle& style, double pad) {
    title = Title{.text = std::move(text_), .style = style, .pad = pad};
}

void Axes::set_xticks(std::vector<double> ticks, std::optional<std::vector<std::string>> labels,
                      const TickLabelStyle& style) {
    set_ticks(x, std::move(ticks), std::move(labels), style);
}

void Axes::set_yticks(std::vector<double> ticks, std::optional<std::vector<std::string>> labels,
                      const TickLabelStyle& style) {
    set_ticks(y, std::move(ticks), std::move(labels), style);
}

void Axes::set_xlabel(std::string text_, const TextStyle& style) {
    x.label = std::move(text_);
    x.label_style = style;
}

void Axes::set_ylabel(std::string text_, const TextStyle& style) {
    y.label = std::move(text_);
    y.label_style = style;
}

void Axes::set_theta_zero_location(const std::string& where) {
    // Offsets are quarter turns counter-clockwise from east, in radians, so W is π and S is 3π/2.
    // Only these four capital letters are accepted, and any other string throws with the offset
    // unchanged.
    constexpr double quarter = std::numbers::pi / 2.0;
    if (where == "E") polar.theta_offset = 0.0;
    else if (where == "N") polar.theta_offset = quarter;
    else if (where == "W") polar.theta_offset = 2.0 * quarter;
    else if (where == "S") polar.theta_offset = 3.0 * quarter;
    else throw ValueError("theta zero location must be one of N, E, S, W");
}

}  // namespace korva_free::chart

#pragma once
// A figure: its size in inches, a grid of axes (one, a row of two, ...) or one polar axes, a
// super-title, texts placed in figure coordinates and the tight-layout request. A figure is a value:
// it is drawn by handing it to a back end (back_end.hpp) and closed by letting it go.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/chart/axes.hpp"

namespace korva_free::chart {

struct TightLayoutOptions {
    Box rect = Box::of(0.0, 0.0, 1.0, 1.0);  // the part of the figure (fractions) the axes may use
    double pad = 1.08;                       // padding around decorations, in multiples of 10 pt
};

class Figure {
public:
    // A figure of width × height inches with a rows × cols grid of cartesian axes; with `sharey` the
    // axes share one y view and only those of the first column label their y ticks.
    static Figure subplots(double width, double height, int rows = 1, int cols = 1, bool sharey = false);
    // A figure of width × height inches with one polar axes.
    static Figure polar(double width, double height);

    double width = 6.4;   // inches
    double height = 4.8;
    double dpi = 100.0;   // resolution of a shown figure; saving names its own
    int rows = 1, cols = 1;
    bool sharey = false;
    std::vector<Axes> axes;            // row by row, then any added later (each knows its cell)
    std::optional<Text> suptitle;      // figure coordinates
    std::vector<Text> texts;           // figure coordinates
    std::optional<TightLayoutOptions> tight_layout_options;

    Axes& ax(std::size_t i = 0);
    const Axes& ax(std::size_t i = 0) const;

    // Adds a secondary axes over axes i (Axes::secondary) as the figure's last axes and returns it.
    // References to the figure's axes taken before may dangle afterwards.
    Axes& twinx(std::size_t i);
    // Removes axes i from the figure; its grid cell stays empty and the other axes keep their cells.
    void delaxes(std::size_t i);

    // The figure title, centred at x 0.5 with its top at height y (figure fraction); size 12 unless
    // the style says otherwise.
    void set_suptitle(std::string text, TextStyle style = {.size = 12.0}, double y = 0.98);
    // A text at (x, y) in figure fractions; returns its index into `texts`.
    std::size_t text(double x, double y, std::string text, const TextStyle& style = {});
    // Places the axes so that their decorations, the super-title and the figure texts fit in `rect`
    // without overlapping, when the figure is drawn.
    void tight_layout(const TightLayoutOptions& options = {});
    // Removes every axes and text, keeping size and resolution (the axes grid becomes empty).
    void clear();

private:
    int seq_ = 0;
};

}  // namespace korva_free::chart

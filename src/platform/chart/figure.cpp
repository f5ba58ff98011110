/*
 * Builds figures and edits their axes, texts and layout request; nothing is drawn or measured
 * here. The factories check the size and fill the axes list, and later calls address axes by their
 * index in it. That index is separate from an axes' grid cell: secondary axes repeat their host's
 * cell, and removing an axes shifts the indices after it but no cell.
 */
#include "platform/chart/figure.hpp"

#include <cmath>

#include "korva_free/errors.hpp"

namespace korva_free::chart {
namespace {

void check_size(double width, double height) {
    // Comparisons with NaN are false, so the negated test refuses NaN as well as zero and negative
    // sizes.
    if (!(width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height)))
        throw ValueError("figure size must be positive and finite");
}

}  // namespace

Figure Figure::subplots(double width, double height, int rows, int cols, bool sharey) {
    check_size(width, height);
    if (rows < 1 || cols < 1) throw ValueError("Number of rows and columns must be positive integers");
    Figure fig;
    fig.width = width;
    fig.height = height;
    fig.rows = rows;
    fig.cols = cols;
    fig.sharey = sharey;
    fig.axes.assign(static_cast<std::size_t>(rows * cols), Axes(AxesKind::cartesian));
    // Cells count row by row from 0: in a 2 × 3 grid, cell 4 is the middle of the second row.
    for (std::size_t i = 0; i < fig.axes.size(); ++i) fig.axes[i].cell = static_cast<int>(i);
    return fig;
}

Figure Figure::polar(double width, double height) {
    check_size(width, height);
    Figure fig;
    fig.width = width;
    fig.height = height;
    fig.axes.assign(1, Axes(AxesKind::polar));
    return fig;
}

Axes& Figure::ax(std::size_t i) {
    if (i >= axes.size()) throw ValueError("the figure has no axes at that position");
    return axes[i];
}

const Axes& Figure::ax(std::size_t i) const {
    if (i >= axes.size()) throw ValueError("the figure has no axes at that position");
    return axes[i];
}

Axes& Figure::twinx(std::size_t i) {
    // This reference points into the list that push_back may reallocate, so the host is read only
    // before the twin is added.
    const Axes& host = ax(i);
    if (host.kind != AxesKind::cartesian) throw ValueError("only a cartesian axes takes a secondary axes");
    Axes twin(AxesKind::cartesian);
    twin.cell = host.cell;
    twin.secondary = true;
    twin.frame_on = false;
    twin.x.visible = false;
    axes.push_back(std::move(twin));
    return axes.back();
}

void Figure::delaxes(std::size_t i) {
    // Called only for its range check, which throws before erase could get a bad iterator.
    ax(i);
    axes.erase(axes.begin() + static_cast<std::ptrdiff_t>(i));
}

void Figure::set_suptitle(std::string content, TextStyle style, double y) {
    // Overrides the caller's alignment, so that y is always the title's top edge.
    style.ha = HAlign::center;
    style.va = VAlign::top;
    // The title and the figure texts draw from one counter, so their seq values follow the order
    // of the calls.
    suptitle = Text{.text = std::move(content), .position = {0.5, y}, .coords = Coords::figure, .style = style,
                    .seq = seq_++};
}

std::size_t Figure::text(double x, double y, std::string content, const TextStyle& style) {
    texts.push_back(Text{.text = std::move(content), .position = {x, y}, .coords = Coords::figure, .style = style,
                         .seq = seq_++});
    return texts.size() - 1;
}

void Figure::tight_layout(const TightLayoutOptions& options) { tight_layout_options = options; }

// The seq_ counter is not reset, so texts added afterwards still get higher numbers than earlier
// ones.
void Figure::clear() {
    axes.clear();
    rows = cols = 0;
    suptitle.reset();
    texts.clear();
    tight_layout_options.reset();
}

}  // namespace korva_free::chart

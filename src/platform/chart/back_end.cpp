/*
 * Carries figures from the charts to whichever back end is installed. save_png and show pass
 * through static_back_end(), which reads the one process-wide pointer held in current();
 * ScopedStaticBackEnd swaps that pointer and puts it back. Both back ends lay a figure out with
 * the same canvas options, so a recorded drawing matches what the PNG path would render.
 */
#include "platform/chart/back_end.hpp"

#include "platform/chart/png_io.hpp"
#include "platform/chart/png_render.hpp"
#include "platform/files/replace_file.hpp"
#include "platform/frontend/frontend.hpp"

namespace korva_free::chart {
namespace {

// Returns the pointer itself by reference so that ScopedStaticBackEnd can assign to it.
// Function-local statics make the default ready on the first call.
StaticBackEnd*& current() {
    static PngBackEnd png;
    static StaticBackEnd* back_end = &png;
    return back_end;
}

CanvasOptions canvas_of(const SaveOptions& options) {
    return {.bbox_tight = options.bbox_tight, .pad_inches = options.pad_inches};
}

SaveOptions shown_options(const Figure& figure) { return {.dpi = figure.dpi, .bbox_tight = true}; }

}  // namespace

std::vector<std::uint8_t> figure_png(const Figure& figure, const SaveOptions& options) {
    return render_png(lay_out(figure, canvas_of(options)), options.dpi);
}

void PngBackEnd::save(const Figure& figure, const std::string& path, const SaveOptions& options) {
    files::replace_file(path, figure_png(figure, options));
}

void PngBackEnd::show(const Figure& figure) {
    // Nobody would see it without a hook: skip the rendering.
    if (!frontend::shows_images()) return;
    frontend::show_image(figure_png(figure, shown_options(figure)));
}

void RecordingBackEnd::save(const Figure& figure, const std::string& path, const SaveOptions& options) {
    // The record holds its own copy of the figure, so later changes by the caller don't reach it.
    records_.push_back({Action::saved, path, options, figure, lay_out(figure, canvas_of(options))});
}

void RecordingBackEnd::show(const Figure& figure) {
    const SaveOptions options = shown_options(figure);
    records_.push_back({Action::shown, {}, options, figure, lay_out(figure, canvas_of(options))});
}

// The pointers lead into records_, so a further save or show may invalidate them.
std::vector<const RecordingBackEnd::Record*> RecordingBackEnd::of(Action action) const {
    std::vector<const Record*> out;
    for (const Record& r : records_)
        if (r.action == action) out.push_back(&r);
    return out;
}

StaticBackEnd& static_back_end() { return *current(); }

// previous_ is read before the body overwrites the pointer; nested scopes must therefore end in
// reverse order.
ScopedStaticBackEnd::ScopedStaticBackEnd(StaticBackEnd& back_end) : previous_(current()) { current() = &back_end; }

ScopedStaticBackEnd::~ScopedStaticBackEnd() { current() = previous_; }

void save_png(const Figure& figure, const std::string& path, const SaveOptions& options) {
    static_back_end().save(figure, path, options);
}

void show(const Figure& figure) { static_back_end().show(figure); }

}  // namespace korva_free::chart

/*
 * Paints the items of a drawing, in list order, onto a white Cairo surface and converts the result
 * to RGBA bytes or a PNG. A canvas helper maps the drawing's inches, with y going up, to pixels
 * with y going down. Paths are drawn in pixel coordinates, while texts set up a transformation of
 * their own in points. Each item saves and restores the Cairo state, so its clip, dashes and
 * rotation do not reach the next one.
 */
#include "platform/chart/png_render.hpp"

#include <cairo.h>
#include <cmath>
#include <numbers>

#include "korva_free/errors.hpp"
#include "platform/chart/pango_text.hpp"

namespace korva_free::chart {
namespace {

// Converts lengths for one painting; it refers to the drawing, which must outlive it. With y1 = 4
// and 100 dpi, y = 3.5 lands 50 pixels below the top; a 1.5 point line at 144 dpi is 3 pixels
// wide.
struct Canvas {
    const Drawing& drawing;
    double dpi;
    double px(double x) const { return (x - drawing.canvas.x0) * dpi; }
    double py(double y) const { return (drawing.canvas.y1 - y) * dpi; }
    double points(double pt) const { return pt * dpi / 72.0; }
};

void set_color(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void draw_path(cairo_t* cr, const Canvas& canvas, const PathItem& item) {
    if (item.points.empty()) return;
    cairo_save(cr);
    if (item.clip) {
        const Box& c = *item.clip;
        // The rectangle starts at y1, not y0, because the upper edge has the smaller pixel row.
        cairo_rectangle(cr, canvas.px(c.x0), canvas.py(c.y1), c.width() * canvas.dpi, c.height() * canvas.dpi);
        cairo_clip(cr);
    }
    // Cells of an image and slices of a colour bar tile their area edge to edge: painted without
    // antialiasing, each pixel belongs to one of them, so no seam of the background shows between two.
    if (item.role == Role::image || item.role == Role::colorbar) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The current path is not part of the state that cairo_restore brings back, so what an earlier
    // item left must be dropped here.
    cairo_new_path(cr);
    cairo_move_to(cr, canvas.px(item.points[0].x), canvas.py(item.points[0].y));
    for (std::size_t i = 1; i < item.points.size(); ++i)
        cairo_line_to(cr, canvas.px(item.points[i].x), canvas.py(item.points[i].y));
    if (item.closed) cairo_close_path(cr);
    if (item.fill) {
        set_color(cr, *item.fill);
        if (item.stroke) cairo_fill_preserve(cr);
        else cairo_fill(cr);
    }
    if (item.stroke) {
        set_color(cr, *item.stroke);
        cairo_set_line_width(cr, canvas.points(item.line_width));
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Square caps would lengthen each dash by half the line width at both ends and eat into
        // the gaps, so dashed lines get butt caps.
        cairo_set_line_cap(cr, item.dashes.empty() ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
        if (!item.dashes.empty()) {
            std::vector<double> dashes;
            for (double d : item.dashes) dashes.push_back(canvas.points(d));
            cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0.0);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void draw_text(cairo_t* cr, const Canvas& canvas, const TextItem& item, PangoContext* context) {
    if (item.text.empty()) return;
    cairo_save(cr);
    cairo_translate(cr, canvas.px(item.origin.x), canvas.py(item.origin.y));
    // The sign is turned because positive Cairo angles run clockwise on a surface whose y goes
    // down, while a positive rotation here turns the text counter-clockwise.
    cairo_rotate(cr, -item.rotation * std::numbers::pi / 180.0);
    cairo_scale(cr, canvas.dpi / 72.0, canvas.dpi / 72.0);
    // Must come after the transformation is complete and before the layout is made, so that Pango
    // sets the text for the final scale and angle.
    pango_cairo_update_context(cr, context);
    const detail::LayoutPtr layout = detail::make_layout(context, item.text, item.size, item.weight);
    set_color(cr, item.color);
    cairo_move_to(cr, 0.0, 0.0);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

RgbaImage paint(const Drawing& drawing, double dpi) {
    if (!(dpi > 0.0) || !std::isfinite(dpi)) throw ValueError("dpi must be positive");
    const int width = pixel_extent(drawing.canvas.width(), dpi);
    const int height = pixel_extent(drawing.canvas.height(), dpi);
    // The product is taken in double because it could overflow an int; 20000 by 20000 pixels is
    // the largest square accepted.
    if (static_cast<double>(width) * height > 400e6) throw ValueError("image too large to render");
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw RuntimeError("cannot create an image surface");
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
    cairo_paint(cr.get());

    const Canvas canvas{drawing, dpi};
    {
        // Held for the whole loop, since make_context and make_layout do not lock themselves. The
        // mutex is not recursive, so calling measure_text in this block would deadlock. The
        // context is declared after the lock and is thus released before it.
        std::lock_guard lock(detail::pango_mutex());
        const detail::ContextPtr context = detail::make_context(cr.get());
        for (const DrawItem& item : drawing.items) {
            if (const auto* path = std::get_if<PathItem>(&item)) draw_path(cr.get(), canvas, *path);
            else draw_text(cr.get(), canvas, std::get<TextItem>(item), context.get());
        }
    }
    cairo_surface_flush(surface.get());

    // Cairo keeps premultiplied native-endian ARGB words; PNG wants straight RGBA bytes.
    RgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4), dpi};
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = row[x];
            const unsigned a = argb >> 24;
            // Undoes the premultiplication with rounding: a stored 64 at opacity 128 gives (64 *
            // 255 + 64) / 128 = 128. Opacity 0 has no colour to recover and would divide by zero.
            auto straight = [a](unsigned v) { return static_cast<std::uint8_t>(a == 0 ? 0 : (v * 255 + a / 2) / a); };
            std::uint8_t* out = image.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            out[0] = straight((argb >> 16) & 0xff);
            out[1] = straight((argb >> 8) & 0xff);
            out[2] = straight(argb & 0xff);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

std::vector<std::uint8_t> render_png(const Drawing& drawing, double dpi) { return encode_png(paint(drawing, dpi), dpi); }

}  // namespace korva_free::chart

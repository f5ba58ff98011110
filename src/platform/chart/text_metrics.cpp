/*
 * Measures texts in points and supplies the Pango contexts and layouts that painting also uses, so
 * measured and painted sizes come from the same settings. One font map, one measuring context and
 * a cache of sizes live for the whole program, all guarded by one mutex. The caller of
 * make_context or make_layout must hold that mutex; measure_text takes it itself.
 */
#include "platform/chart/text_metrics.hpp"

#include <map>
#include <tuple>

#include "platform/chart/pango_text.hpp"

namespace korva_free::chart {
namespace detail {

std::mutex& pango_mutex() {
    static std::mutex m;
    return m;
}

namespace {

PangoFontMap* font_map() {
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

}  // namespace

ContextPtr make_context(cairo_t* cr) {
    ContextPtr context(pango_font_map_create_context(font_map()));
    if (cr) pango_cairo_update_context(cr, context.get());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context.get(), 72.0);
    // Keeps glyph positions fractional; rounding them to whole units would make widths stop
    // scaling with the size.
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    return context;
}

LayoutPtr make_layout(PangoContext* context, const std::string& text, double size, FontWeight weight) {
    LayoutPtr layout(pango_layout_new(context));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamily);
    pango_font_description_set_weight(font, weight == FontWeight::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size skips Pango's own dpi conversion: 12 points become 12 * 1024 = 12288 Pango
    // units.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

}  // namespace detail

TextSize measure_text(const std::string& text, double size, FontWeight weight) {
    using Key = std::tuple<std::string, double, FontWeight>;
    // Covers the cache, the static context and the font map behind it, including their first use.
    std::lock_guard lock(detail::pango_mutex());
    static std::map<Key, TextSize> cache;
    Key key{text, size, weight};
    if (const auto it = cache.find(key); it != cache.end()) return it->second;

    static detail::ContextPtr context = detail::make_context();
    const detail::LayoutPtr layout = detail::make_layout(context.get(), text, size, weight);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const TextSize measured{static_cast<double>(logical.width) / PANGO_SCALE,
                            static_cast<double>(logical.height) / PANGO_SCALE,
                            static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE};
    // Emptying the whole cache bounds it at 4097 entries without tracking their age.
    if (cache.size() > 4096) cache.clear();
    cache.emplace(std::move(key), measured);
    return measured;
}

}  // namespace korva_free::chart

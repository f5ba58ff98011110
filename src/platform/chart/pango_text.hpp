#pragma once
// The Pango setup shared by text measurement and the PNG back end: one font map, contexts at 72 units
// per inch (one unit is one point) with unhinted metrics, and layouts that set plain text only.
#include <memory>
#include <mutex>
#include <string>

#include <pango/pangocairo.h>

#include "platform/chart/style.hpp"

namespace korva_free::chart::detail {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using ContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// Pango's font maps and contexts are not safe to share between threads: every use holds this lock.
std::mutex& pango_mutex();

// A fresh context of the shared font map; with `cr` it follows that Cairo context's transformation.
ContextPtr make_context(cairo_t* cr = nullptr);

// A layout of `text` (plain text, never markup) in the chart font at `size` points.
LayoutPtr make_layout(PangoContext* context, const std::string& text, double size, FontWeight weight);

}  // namespace korva_free::chart::detail

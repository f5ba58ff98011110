#pragma once
// The process-wide front end (include/korva_free/front_end.hpp) as the library's charts and reports
// consult it.
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "korva_free/front_end.hpp"

namespace korva_free::frontend {

using korva_free::FigureHook;
using korva_free::FrontEnd;
using korva_free::ImageHook;
using korva_free::ScopedFrontEnd;

inline const FrontEnd& current() { return current_front_end(); }
inline FrontEnd install(FrontEnd front_end) { return install_front_end(std::move(front_end)); }

bool in_notebook();
bool web_app_loaded();

// Whether showing an image reaches anyone, so that a caller can skip rendering one nobody sees.
bool shows_images();

// Hands a PNG image or an interactive figure to the host's hook; nothing happens without a hook.
void show_image(const std::vector<std::uint8_t>& png);
void show_figure(const std::string& figure_json);

}  // namespace korva_free::frontend

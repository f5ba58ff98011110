/*
 * Keeps one front end for the whole process and lets callers swap it, query its flags and pass
 * images or figures to its hooks. Installing hands back the displaced front end, which a scoped
 * installation holds and reinstalls when it ends, so scopes must close in reverse order.
 */
#include "platform/frontend/frontend.hpp"

#include <utility>

namespace korva_free {
namespace {

FrontEnd& slot() {
    // Built on first use, so calls during static initialisation find it ready.
    static FrontEnd front_end;
    return front_end;
}

}  // namespace

const FrontEnd& current_front_end() { return slot(); }

FrontEnd install_front_end(FrontEnd front_end) { return std::exchange(slot(), std::move(front_end)); }

ScopedFrontEnd::ScopedFrontEnd(FrontEnd front_end) : previous_(install_front_end(std::move(front_end))) {}

ScopedFrontEnd::~ScopedFrontEnd() { install_front_end(std::move(previous_)); }

namespace frontend {

bool in_notebook() { return current().notebook; }

bool web_app_loaded() { return current().web_app_loaded; }

bool shows_images() { return static_cast<bool>(current().show_image); }

void show_image(const std::vector<std::uint8_t>& png) {
    // A copy of the hook: the hook may install another front end while it runs.
    const ImageHook hook = current().show_image;
    if (hook) hook(png);
}

void show_figure(const std::string& figure_json) {
    const FigureHook hook = current().show_figure;
    if (hook) hook(figure_json);
}

}  // namespace frontend
}  // namespace korva_free

#pragma once
// Where the host application runs, and how charts reach the person looking at them. A notebook host
// shows charts inline (interactive variants where a report has them); inside a web-application
// framework an interactive figure is handed back to the caller instead of being shown. The default is
// a plain console: no notebook, no web application, nothing shown (the PNG files are written anyway).
//   korva_free::ScopedFrontEnd fe({.notebook = true, .show_image = [](const auto& png) { ... }});
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korva_free {

using ImageHook = std::function<void(const std::vector<std::uint8_t>& png)>;
using FigureHook = std::function<void(const std::string& figure_json)>;

struct FrontEnd {
    bool notebook = false;        // charts are shown inline, interactive variants where there are some
    bool web_app_loaded = false;  // a web-application framework is loaded: interactive figures are returned
    ImageHook show_image{};       // shows a PNG image (the file's bytes); empty: nothing is shown
    FigureHook show_figure{};     // shows an interactive figure (plotly-schema JSON); empty: nothing is shown
};

// The front end in force.
const FrontEnd& current_front_end();

// Replaces the front end for the rest of the process and returns the previous one.
FrontEnd install_front_end(FrontEnd front_end);

// Installs a front end while it lives and restores the previous one afterwards (scopes nest).
class ScopedFrontEnd {
public:
    explicit ScopedFrontEnd(FrontEnd front_end);
    ~ScopedFrontEnd();
    ScopedFrontEnd(const ScopedFrontEnd&) = delete;
    ScopedFrontEnd& operator=(const ScopedFrontEnd&) = delete;

private:
    FrontEnd previous_;
};

}  // namespace korva_free

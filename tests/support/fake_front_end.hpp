#pragma once
// A front end for tests: installed for a scope, it tells the library what the test wants (notebook or
// not, web application or not) and records every image and interactive figure shown to it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frontend/frontend.hpp"

namespace korva_test {

class FakeFrontEnd {
public:
    explicit FakeFrontEnd(bool notebook = false, bool web_app_loaded = false)
        : scope_(korva_free::frontend::FrontEnd{
              .notebook = notebook,
              .web_app_loaded = web_app_loaded,
              .show_image = [this](const std::vector<std::uint8_t>& png) { images.push_back(png); },
              .show_figure = [this](const std::string& json) { figures.push_back(json); }}) {}
    FakeFrontEnd(const FakeFrontEnd&) = delete;
    FakeFrontEnd& operator=(const FakeFrontEnd&) = delete;

    std::vector<std::vector<std::uint8_t>> images;  // PNG bytes, in the order shown
    std::vector<std::string> figures;               // interactive figures (JSON), in the order shown

private:
    korva_free::frontend::ScopedFrontEnd scope_;
};

}  // namespace korva_test

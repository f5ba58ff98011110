#pragma once
// Shared pieces of the report tests: expected-text files and default settings.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "korva_free/korva_settings.hpp"
#include "model/settings.hpp"

namespace korva_test {

inline std::filesystem::path report_fixture(const std::string& relative) {
    return std::filesystem::path(KORVA_FIXTURE_DIR) / "reports" / relative;
}

// The bytes of a committed expected-text file.
inline std::string expected_text(const std::string& relative) {
    std::ifstream in(report_fixture(relative), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + report_fixture(relative).string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The settings of a model built with default options.
inline korva_free::KORVASettings default_settings() { return korva_free::model::settings_from({}); }

}  // namespace korva_test

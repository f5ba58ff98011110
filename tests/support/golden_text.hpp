#pragma once
// Committed transcripts of whole reports: the text of a file under KORVA_FIXTURE_DIR, rewritten from
// the current output first when KORVA_UPDATE_GOLDEN is set, and the record of the files a report
// left, to follow its printed text.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/chart_harness.hpp"

namespace korva_test {

// The committed transcript `relative` (KORVA_UPDATE_GOLDEN=1: `actual` is written there first).
inline std::string golden_text(const std::string& relative, const std::string& actual) {
    const std::filesystem::path path = std::filesystem::path(KORVA_FIXTURE_DIR) / relative;
    if (std::getenv("KORVA_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << actual;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The charts saved through the chart layer, then the files written to the working directory.
inline std::string files_left(const ChartHarness& h) {
    std::string out = "\n--- charts saved ---\n";
    for (const auto* r : h.saved()) out += r->path + "\n";
    out += "--- files written ---\n";
    for (const std::string& f : h.dir.files()) out += f + "\n";
    return out;
}

}  // namespace korva_test

#pragma once
// The file name of a saved chart: a fixed prefix per chart kind, then the caller's file name or
// today's date as YYYY-MM-DD, then ".png".
#include <optional>
#include <string>

namespace korva_free::chart {

// prefix + `filename` (used unchanged, even when empty) or today's date + ".png". ValueError from
// check_filename first.
std::string file_name(const std::string& prefix, const std::optional<std::string>& filename);

// ValueError "filename holds a NUL character, which no file name can contain: <repr>" for a caller's
// file name (or a name made from it) with an embedded NUL, which the file system would cut there.
void check_filename(const std::string& filename);

}  // namespace korva_free::chart

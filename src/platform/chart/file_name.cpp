/*
 * Builds a chart's file name and refuses caller names with an embedded NUL.
 */
#include "platform/chart/file_name.hpp"

#include "korva_free/errors.hpp"
#include "platform/clock/clock.hpp"
#include "platform/text/python_str.hpp"

namespace korva_free::chart {

std::string file_name(const std::string& prefix, const std::optional<std::string>& filename) {
    if (filename) check_filename(*filename);
    // The clock is read only when no name is given; an empty name still counts as given and yields
    // just the prefix and ".png".
    return prefix + (filename ? *filename : clock::today()) + ".png";
}

void check_filename(const std::string& filename) {
    if (filename.find('\0') != std::string::npos)
        throw ValueError("filename holds a NUL character, which no file name can contain: " +
                         text::python_repr(filename));
}

}  // namespace korva_free::chart

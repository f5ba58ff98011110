#include "platform/chart/file_name.hpp"

#include "platform/clock/clock.hpp"

namespace korva_free::chart {

std::string file_name(const std::string& prefix, const std::optional<std::string>& filename) {
    return prefix + (filename ? *filename : clock::today()) + ".png";
}

}  // namespace korva_free::chart

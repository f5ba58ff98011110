#include "platform/graphviz/dot_runner.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "korva_free/errors.hpp"
#include "platform/files/replace_file.hpp"
#include "platform/graphviz/process.hpp"

namespace korva_free::graphviz {
namespace {

std::string default_search_path() {
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/bin:/usr/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}

bool is_executable_file(const std::filesystem::path& candidate) {
    struct stat info {};
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

std::string failure_message(const ProcessResult& result) {
    const std::string message = result.signal != 0
                                    ? "Graphviz 'dot' was ended by signal " + std::to_string(result.signal)
                                    : "Graphviz 'dot' failed with exit status " + std::to_string(result.exit_code);
    return result.errors.empty() ? message : message + ":\n" + result.errors;
}

}  // namespace

std::optional<std::filesystem::path> find_on_path(std::string_view program) {
    const char* variable = std::getenv("PATH");
    const std::string search = variable != nullptr ? std::string(variable) : default_search_path();
    std::size_t begin = 0;
    while (begin <= search.size()) {
        std::size_t end = search.find(':', begin);
        if (end == std::string::npos) end = search.size();
        if (end > begin) {
            std::filesystem::path candidate = std::filesystem::path(search.substr(begin, end - begin)) / program;
            if (is_executable_file(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

std::filesystem::path require_dot() {
    std::optional<std::filesystem::path> dot = find_on_path("dot");
    if (!dot) throw RuntimeError(std::string(dot_missing_message));
    return *dot;
}

std::string run_dot(const std::vector<std::string>& arguments, std::string_view input) {
    const ProcessResult result = run_process(require_dot(), arguments, input);
    if (!result.succeeded()) throw RuntimeError(failure_message(result));
    if (result.output.empty()) {
        std::string message = "Graphviz 'dot' produced no output";
        throw RuntimeError(result.errors.empty() ? message : message + ":\n" + result.errors);
    }
    return result.output;
}

std::vector<std::uint8_t> render_png(const Graph& graph) {
    const std::string bytes = run_dot({"-Tpng"}, dot_text(graph));
    return {bytes.begin(), bytes.end()};
}

std::string render_plain(const Graph& graph) { return run_dot({"-Tplain"}, dot_text(graph)); }

std::vector<std::uint8_t> write_png(const Graph& graph, const std::filesystem::path& file) {
    std::vector<std::uint8_t> png = render_png(graph);
    files::replace_file(file, png);
    return png;
}

}  // namespace korva_free::graphviz

/*
 * Finds the dot program, feeds it graph text and turns its result into either returned output or
 * an exception. PNG rendering also checks the signature and records the resolution before the
 * bytes are returned or written to disk. Both renderers go through the same run step, so a missing
 * program, a failed run and empty output are reported alike.
 */
#include "platform/graphviz/dot_runner.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "korva_free/errors.hpp"
#include "platform/chart/png_io.hpp"
#include "platform/files/replace_file.hpp"
#include "platform/graphviz/process.hpp"

namespace korva_free::graphviz {
namespace {

std::string default_search_path() {
    // The first call only asks for the size, which includes the terminating NUL; the resize below
    // drops that byte again.
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/bin:/usr/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}

bool is_executable_file(const std::filesystem::path& candidate) {
    struct stat info {};
    // The regular-file test matters because a directory can also pass the X_OK check.
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

std::string with_errors(const std::string& message, const ProcessResult& result) {
    if (result.errors.empty()) return message;
    const std::string cut = result.errors_dropped == 0
                                ? ""
                                : "\n[" + std::to_string(result.errors_dropped) + " more bytes of standard error]";
    return message + ":\n" + result.errors + cut;
}

std::string size_text(std::size_t bytes) {
    constexpr std::size_t mebibyte = 1024 * 1024;
    // Whole mebibytes are shortened: 67108864 gives "64 MiB", while 1000 gives "1000 bytes".
    return bytes % mebibyte == 0 ? std::to_string(bytes / mebibyte) + " MiB" : std::to_string(bytes) + " bytes";
}

std::string failure_message(const ProcessResult& result, const ProcessLimits& limits) {
    using Stopped = ProcessResult::Stopped;
    // Limits are tested before the signal, because a stopped program is killed with SIGKILL and
    // would otherwise be reported as ended by signal 9.
    if (result.stopped == Stopped::time_limit)
        return with_errors(fmt::format("Graphviz 'dot' did not finish within {:g} seconds and was stopped",
                                       static_cast<double>(limits.time.count()) / 1000.0),
                           result);
    if (result.stopped == Stopped::output_limit)
        return with_errors("Graphviz 'dot' printed more than " + size_text(limits.output_bytes) + " and was stopped",
                           result);
    const std::string ended = result.signal != 0
                                  ? "Graphviz 'dot' was ended by signal " + std::to_string(result.signal)
                                  : "Graphviz 'dot' failed with exit status " + std::to_string(result.exit_code);
    return with_errors(ended, result);
}

constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

}  // namespace

std::optional<std::filesystem::path> find_on_path(std::string_view program) {
    const char* variable = std::getenv("PATH");
    const std::string search = variable != nullptr ? std::string(variable) : default_search_path();
    std::size_t begin = 0;
    // For "/a::/b" the entries span 0 to 2, 3 to 3 (empty, skipped) and 4 to 6; `begin` then
    // becomes 7, past the size of 6, and the loop ends. An empty PATH makes one pass and finds
    // nothing.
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

std::string run_dot(const std::vector<std::string>& arguments, std::string_view input, const ProcessLimits& limits) {
    // The lookup throws before any process is started when dot is absent.
    const ProcessResult result = run_process(require_dot(), arguments, input, limits);
    if (!result.succeeded()) throw RuntimeError(failure_message(result, limits));
    // A successful exit without output still counts as failure, and whatever dot wrote to standard
    // error is quoted.
    if (result.output.empty()) throw RuntimeError(with_errors("Graphviz 'dot' produced no output", result));
    return result.output;
}

std::vector<std::uint8_t> render_png(const Graph& graph) {
    const std::string bytes = run_dot({"-Tpng"}, dot_text(graph));
    // Whatever else a `dot` on PATH prints with success, it is no picture to write or show.
    if (!bytes.starts_with(png_signature))
        throw RuntimeError("Graphviz 'dot' printed " + std::to_string(bytes.size()) +
                           " bytes that are not a PNG image");
    std::vector<std::uint8_t> png(bytes.begin(), bytes.end());
    // dot draws at the graph's dpi but writes no resolution chunk: the file says it, as every chart does.
    for (const Attribute& a : graph.attributes) {
        double dpi = 0.0;
        if (a.name != "dpi") continue;
        // std::from_chars ignores the locale and reports errors without throwing. The whole value
        // must be consumed: "150" is accepted, "150dpi" is not. An unusable value leaves the PNG
        // as dot produced it, without failing the render.
        const auto [end, error] = std::from_chars(a.value.data(), a.value.data() + a.value.size(), dpi);
        if (error == std::errc() && end == a.value.data() + a.value.size() && dpi > 0.0)
            return chart::with_resolution(png, dpi);
    }
    return png;
}

// The layout text gets no format check beyond the non-empty test in run_dot().
std::string render_plain(const Graph& graph) { return run_dot({"-Tplain"}, dot_text(graph)); }

std::vector<std::uint8_t> write_png(const Graph& graph, const std::filesystem::path& file) {
    std::vector<std::uint8_t> png = render_png(graph);
    // Reached only with a complete, checked PNG; if the write throws, the caller does not receive
    // the bytes either.
    files::replace_file(file, png);
    return png;
}

}  // namespace korva_free::graphviz

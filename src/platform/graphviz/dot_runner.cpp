#include "platform/graphviz/dot_runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "korva_free/errors.hpp"
#include "platform/chart/png_io.hpp"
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

[[noreturn]] void fail_writing(const std::filesystem::path& file, int error) {
    throw RuntimeError("cannot write PNG file '" + file.string() + "': " + std::strerror(error));
}

struct PartialFile {
    std::filesystem::path path;
    int fd = -1;
};

// A file of our own beside `file`, created exclusively with mode 0666 less the umask, as the
// target itself would be created.
PartialFile create_partial_file(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            ".korva-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".partial";
        PartialFile partial{file.parent_path() / name};
        partial.fd = ::open(partial.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (partial.fd >= 0) return partial;
        if (errno != EEXIST) fail_writing(file, errno);
    }
    fail_writing(file, EEXIST);
}

// 0 when every byte reached the file, else the error.
int write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        if (wrote == 0) return EIO;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// Writes a sibling file and renames it over `file`, so a failed write leaves no partial file and
// keeps an existing one.
void write_complete_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    const PartialFile partial = create_partial_file(file);
    int error = write_all(partial.fd, bytes);
    if (::close(partial.fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(partial.path.c_str(), file.c_str()) != 0) error = errno;
    if (error == 0) return;
    ::unlink(partial.path.c_str());
    fail_writing(file, error);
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
    std::vector<std::uint8_t> png(bytes.begin(), bytes.end());
    // dot draws at the graph's dpi but writes no resolution chunk: the file says it, as every chart does.
    for (const Attribute& a : graph.attributes) {
        double dpi = 0.0;
        if (a.name != "dpi") continue;
        const auto [end, error] = std::from_chars(a.value.data(), a.value.data() + a.value.size(), dpi);
        if (error == std::errc() && end == a.value.data() + a.value.size() && dpi > 0.0)
            return chart::with_resolution(png, dpi);
    }
    return png;
}

std::string render_plain(const Graph& graph) { return run_dot({"-Tplain"}, dot_text(graph)); }

std::vector<std::uint8_t> write_png(const Graph& graph, const std::filesystem::path& file) {
    std::vector<std::uint8_t> png = render_png(graph);
    write_complete_file(file, png);
    return png;
}

}  // namespace korva_free::graphviz

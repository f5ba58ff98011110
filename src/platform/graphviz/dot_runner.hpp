#pragma once
// The Graphviz `dot` program: found on PATH at every call, run with an argument vector (no shell),
// dot text on its standard input, the rendering read from its standard output. A failing `dot`
// (or one stopped at dot_limits) raises RuntimeError carrying the start of its standard error;
// without `dot` the error is dot_missing_message.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphviz/dot_graph.hpp"
#include "platform/graphviz/process.hpp"

namespace korva_free::graphviz {

inline constexpr std::string_view dot_missing_message =
    "Graphviz 'dot' binary not found.\n"
    "To use plot_tree(), please install Graphviz via one of the following methods:\n"
    "- Debian or Ubuntu: sudo apt-get install graphviz\n"
    "- macOS with Homebrew: brew install graphviz\n"
    "- Other systems: download it from https://graphviz.org/download/";

// How long `dot` may run and how much it may print before it is stopped, and how much of its standard
// error a message quotes: a diagram of any tree the model grows takes well under a second and a few
// megabytes, so these only stop a `dot` that hangs or floods.
inline constexpr ProcessLimits dot_limits{std::chrono::seconds(60), std::size_t{64} * 1024 * 1024,
                                          std::size_t{64} * 1024};

// The first executable regular file named `program` in the directories of PATH, in order. Empty
// entries are skipped (they never stand for the working directory); an unset PATH searches the
// system's default path.
std::optional<std::filesystem::path> find_on_path(std::string_view program);

// The `dot` program, or RuntimeError(dot_missing_message).
std::filesystem::path require_dot();

// Runs `dot` with `arguments` and `input` on its standard input; returns its standard output.
// RuntimeError when `dot` is missing, fails (exit status or signal, with its standard error), writes
// nothing, or is stopped at one of the `limits`.
std::string run_dot(const std::vector<std::string>& arguments, std::string_view input,
                    const ProcessLimits& limits = dot_limits);

// The graph rendered by `dot` as PNG bytes (at the graph's dpi attribute, which its pHYs chunk then carries; RuntimeError when what
// `dot` prints does not start with the PNG signature), or as the plain layout text of `dot -Tplain`
// (sizes in inches).
std::vector<std::uint8_t> render_png(const Graph& graph);
std::string render_plain(const Graph& graph);

// Renders the graph as PNG and then writes the bytes to `file`, used literally as a path, and returns
// them. The file appears (or replaces an existing one, or a symlink of that name) only complete:
// nothing is written when `dot` fails.
std::vector<std::uint8_t> write_png(const Graph& graph, const std::filesystem::path& file);

}  // namespace korva_free::graphviz

#pragma once
// Drawing the tree diagram: the description written by Graphviz as a PNG file in the working
// directory at 500 dpi, then shown through the front end, or handed back as PNG bytes to a notebook.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/value.hpp"
#include "platform/graphviz/dot_graph.hpp"

namespace korva_free::reports {

using PngBytes = std::vector<std::uint8_t>;

inline constexpr std::string_view depth0_plot_message =
    "Depth-0 KORVA™ tree: no tree structure to plot. Use print_model() instead.";
inline constexpr std::string_view default_file_name_message = "No filename provided. Using default file name: ";

// What drawing the tree leaves: the PNG bytes handed to a notebook, and the node summary the
// description was built from (none when nothing was described), which the model keeps.
struct TreePlot {
    std::optional<PngBytes> png{};
    std::optional<std::map<int, ValueDict>> summary{};
};

// `plot_tree`: a depth-0 model writes its notice to `out` and draws nothing (no renderer needed); otherwise the
// whole tree, or with `indiv` the tree with the nodes of `path_ids` marked, is described (from a
// rebuilt summary) and drawn. AttributeError before `fit`.
TreePlot plot_tree(const KORVASettings& settings, const KORVAState& state, const PlotTreeOptions& options,
                   std::ostream& out, const std::vector<int>& path_ids = {});

// The file name without ".png": "tree_plot_" and today's date without a name, the name itself for a
// path diagram (`indiv`), else "tree_plot_" and the name. A given name is used unchanged, even empty;
// one holding a NUL character is a ValueError (chart::check_filename).
std::string tree_plot_stem(const std::optional<std::string>& filename, bool indiv);

// Writes `graph` at 500 dpi as <stem>.png (the name taken literally, nothing written when `dot`
// fails), writes the default-name message to `out` after the write when no name was given, and then either
// returns the PNG bytes (a notebook, whole tree) or reads the file back and shows it.
std::optional<PngBytes> draw_tree_plot(graphviz::Graph graph, const PlotTreeOptions& options, std::ostream& out);

}  // namespace korva_free::reports

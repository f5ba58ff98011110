/*
 * Turns a fitted tree into a PNG file and shows it or returns its bytes. `plot_tree` rejects an
 * unfitted model, ends early at depth 0, and otherwise has the diagram described and passes it to
 * `draw_tree_plot`, which names, writes and displays the file. The node summary travels past the
 * drawing step unchanged.
 */
#include "reports/plot_tree.hpp"

#include <ostream>

#include "model/predictor_names.hpp"
#include "platform/chart/file_name.hpp"
#include "platform/chart/png_io.hpp"
#include "platform/clock/clock.hpp"
#include "platform/frontend/frontend.hpp"
#include "korva_free/errors.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "reports/tree_diagram.hpp"

namespace korva_free::reports {

// A given name "fit" becomes "tree_plot_fit" for the whole tree and stays "fit" for a path
// diagram. Without a name `indiv` makes no difference.
std::string tree_plot_stem(const std::optional<std::string>& filename, bool indiv) {
    if (!filename) return "tree_plot_" + clock::today();
    chart::check_filename(*filename);
    return indiv ? *filename : "tree_plot_" + *filename;
}

std::optional<PngBytes> draw_tree_plot(graphviz::Graph graph, const PlotTreeOptions& options, std::ostream& out) {
    const std::string stem = tree_plot_stem(options.filename, options.indiv);
    const std::string file = stem + ".png";
    // Has to be set before the file is written. The graph is taken by value, so a copy held by the
    // caller keeps its own resolution.
    graph.set_attribute("dpi", "500");
    PngBytes png = graphviz::write_png(graph, file);
    if (!options.filename) out << default_file_name_message << stem << '\n';
    // The bytes just written are what a second rendering would give.
    if (frontend::in_notebook() && !options.indiv) return png;
    frontend::show_image(chart::read_file(file));
    return std::nullopt;
}

TreePlot plot_tree(const KORVASettings& settings, const KORVAState& state, const PlotTreeOptions& options,
                   std::ostream& out, const std::vector<int>& path_ids) {
    if (!state.tree_depth) throw AttributeError("tree_depth is not set: the model has not been fitted");
    model::check_predictor_names(state);
    if (*state.tree_depth == 0) {
        out << depth0_plot_message << '\n';
        return {};
    }
    ModelDiagram diagram =
        model_to_dot(settings, state, options.indiv ? DiagramKind::path_marked : DiagramKind::whole_tree,
                     {.n_coefs_to_display = options.n_coefs_to_display, .rnd = options.rnd}, path_ids);
    // Drawing comes first, so if it throws, no summary is returned either. Graph and summary are
    // separate members, which is why moving one leaves the other usable.
    TreePlot plot{.png = draw_tree_plot(std::move(diagram.graph), options, out), .summary = std::move(diagram.summary)};
    return plot;
}

}  // namespace korva_free::reports

#pragma once
// The fitted tree as a graph description for Graphviz: one rounded, filled box per node (a split
// box states the condition that sends a training row left, a leaf box its size, fit and model) and
// one line per parent and child, "True" to the left child and "False" to the right. The path-marked
// variant fills every box off one profile's path white: the path comes as the ids of its nodes.
#include <Eigen/Core>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/table.hpp"
#include "korva_free/value.hpp"
#include "model/option_kinds.hpp"
#include "platform/graphviz/dot_graph.hpp"
#include "tree/node_summary.hpp"

namespace korva_free::reports {

struct DiagramOptions {
    int n_coefs_to_display = 2;  // a leaf with 1 to this many nonzero slopes shows its equation
    int rnd = 1;                 // decimal places of the equation's coefficients
};

enum class DiagramKind {
    whole_tree,   // splits "burlywood1", leaves "darkolivegreen1"
    path_marked,  // those colours on the path's nodes only, every other box "white"; dpi 200
};

// What a diagram is drawn from. `summary` describes the nodes of `root`'s tree; `X_encoded` and
// `X_train_copy` are the training predictors as the splits saw them and as stored, rows alike.
struct DiagramSource {
    const tree::TreeSummary& summary;
    const Node* root;  // read for the leaves' non-constant columns
    const std::vector<std::string>& colnamesX;
    const std::optional<std::vector<int>>& catvar;
    const Eigen::MatrixXd& X_encoded;
    const Table& X_train_copy;
    model::LeafEstimator model_in_leaves;  // names the graph
};

// The description of the tree in `source`; the path-marked kind colours the nodes of `path_ids`,
// which the whole tree does not read. ValueError when the summary and the tree disagree (a leaf with
// more slopes than non-constant columns, a node id missing from the tree).
graphviz::Graph tree_graph(const DiagramSource& source, DiagramKind kind, const std::vector<int>& path_ids,
                           const DiagramOptions& options = {});

// A description of the model's tree and the node summary it was built from.
struct ModelDiagram {
    graphviz::Graph graph;
    std::map<int, ValueDict> summary;  // rebuilt from the current tree: the model keeps it
};

// The description of the model's fitted tree (`_model_to_dot`), or its path-marked variant
// (`_model_to_dot2`) colouring the nodes of `path_ids`. RuntimeError with the missing-renderer
// message before anything else when `dot` is not on PATH; otherwise the summary is rebuilt from the
// current tree and the description built from it and the training predictors. Errors of the summary
// and of the encoder reach the caller.
ModelDiagram model_to_dot(const KORVASettings& settings, const KORVAState& state, DiagramKind kind,
                          const DiagramOptions& options = {}, const std::vector<int>& path_ids = {});

// The ids of the nodes that carry a `visited` mark, in pre-order: the path a caller marked by hand.
std::vector<int> visited_node_ids(const Node& root);

// The leaf's model as "ŷ = 2.0 + -1.3×x3": coefficients rounded to `rnd` places (half to even), those
// that round to zero left out, the k-th slope named after the k-th entry of `nc_ix`.
std::string leaf_equation(const std::vector<double>& betas, const std::vector<int>& nc_ix,
                          const std::vector<std::string>& colnamesX, int rnd);

}  // namespace korva_free::reports

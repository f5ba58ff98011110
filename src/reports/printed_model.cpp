// The choice between the depth-0 report and the tree printout, and the printout itself.
#include "reports/printed_model.hpp"

#include "model/encoding.hpp"
#include "model/predictor_names.hpp"
#include "platform/pyfmt/numpy_array_text.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/text/python_str.hpp"
#include "model/imputation.hpp"

#include <korva_free/errors.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace korva_free::reports {
namespace {

// A training value as it stands in a Python list's text: texts quoted, numbers plain, missing "nan".
std::string list_item_text(const Column& column, std::size_t row) {
    switch (column.kind()) {
        case Column::Kind::Real: return pyfmt::repr(column.reals()[row]);
        case Column::Kind::Integer: return pyfmt::repr(column.integers()[row]);
        case Column::Kind::Text: break;
    }
    // A cell of a text column can hold a string, a number or neither. Strings are quoted and
    // numbers are not, so the text '3' and the number 3 stay distinct categories.
    const TextCell& cell = column.cells()[row];
    if (const auto* s = std::get_if<std::string>(&cell)) return text::python_repr(*s);
    if (const auto* d = std::get_if<double>(&cell)) return pyfmt::repr(*d);
    return "nan";
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

// Renders a tree by recursion, each node returning its finished text. One printer serves one
// printout, so the encoded training data it loads is shared by all categorical splits below the
// starting node. The state is held by reference and must outlive the printer.
class TreePrinter {
public:
    TreePrinter(const KORVAState& state, const AutoOr<bool>& coeffs, int rnd)
        : state_(state), coeffs_(coeffs), rnd_(rnd) {}

    std::string print(const Node& node, const std::string& indent) {
        if (is_terminal(node)) return leaf_line(node);
        if (!node.left || !node.right)
            throw ValueError("split node " + std::to_string(node.node_id) + " lacks a child");
        // Each level doubles the indent instead of adding to it: one space grows to 2, 4, then 8,
        // and an empty indent stays empty. A subtree's text ends with the newline of its last
        // leaf, so the "if False" part starts on its own line.
        return question(node) + "\n" + indent + " if True, go left: " + print(*node.left, indent + indent) + indent +
               " if False, go right: " + print(*node.right, indent + indent);
    }

private:
    std::string leaf_line(const Node& leaf) const {
        const std::string n = leaf.n ? std::to_string(*leaf.n) : "None";
        const Eigen::VectorXd& betas = *leaf.betas;
        // In automatic mode, an intercept with at most one slope is printed in full and three or
        // more coefficients give way to the average. The number of `betas` decides this, so a leaf
        // must have them in either form, whereas `ybar` is needed only for the average.
        const bool show_coefficients = coeffs_.is_auto() ? betas.size() <= 2 : coeffs_.value();
        if (!show_coefficients) return "[Leaf] n = " + n + " , Avg = " + rounded(*leaf.ybar) + "\n";
        std::vector<double> values(static_cast<std::size_t>(betas.size()));
        for (Eigen::Index j = 0; j < betas.size(); ++j) values[static_cast<std::size_t>(j)] = pyfmt::numpy_round(betas(j), rnd_);
        return "[Leaf] n = " + n + " , LM coefficients:  " + pyfmt::numpy_array_str(values) + "\n";
    }

    std::string question(const Node& node) {
        if (!node.feature_index || !node.threshold)
            throw ValueError("split node " + std::to_string(node.node_id) + " has no split rule");
        const int feature = *node.feature_index;
        const std::string name = feature_name(feature);
        // Checked before the split type, because the threshold of a categorical column is on the
        // encoded scale and would tell a reader nothing about the categories.
        if (model::is_categorical(feature, state_.catvar)) return categorical_question(name, feature, *node.threshold);
        // A node without a split type is printed as type 2, the plain ≤ question. Type 1 shows no
        // threshold, yet the check above still requires one.
        const int type = node.split_type.value_or(2);
        if (type == 1) return "Is " + name + " = NA ?";
        return "Is " + name + (type == 3 ? " \u2264* " : " \u2264 ") + rounded(*node.threshold) + " ?";
    }

    // The categories on the smaller side of the split (ties: the ≤ side), named positively for the
    // ≤ side and negatively for the other. Categories come from every training row.
    std::string categorical_question(const std::string& name, int feature, double threshold) {
        // Must run before `encoded_` is used below, since this call is what fills it.
        const model::EncodedTrainingData& data = training_data();
        const Column& original = data.X_train_copy.column(static_cast<std::size_t>(feature));
        std::vector<std::string> below, above;
        for (Eigen::Index r = 0; r < encoded_->rows(); ++r) {
            // Encoded and original rows are matched by index, so both tables must keep the same
            // row order. A NaN encoding fails the comparison and lands on the other side.
            auto& side = (*encoded_)(r, feature) <= threshold ? below : above;
            std::string item = list_item_text(original, static_cast<std::size_t>(r));
            // Categories are compared by their printed text and stay in the order of their first
            // appearance in the training rows.
            if (std::find(side.begin(), side.end(), item) == side.end()) side.push_back(std::move(item));
        }
        // With A, B and C encoded as 0.1, 0.4 and 0.9 and a threshold of 0.5, `below` holds A and
        // B and `above` holds C. The shorter side is C, so the question is whether the value
        // differs from C, and "True" still leads left to A and B.
        if (below.size() <= above.size())
            return below.size() == 1 ? "Does " + name + " = " + below.front() + " ?"
                                     : "Is " + name + " in {" + joined(below) + "} ?";
        return above.size() == 1 ? "Does " + name + " != " + above.front() + " ?"
                                 : "Is " + name + " not in {" + joined(above) + "} ?";
    }

    // Encoding the training data is put off until a categorical split asks for it, and a tree
    // without one never does. Both members are filled together, so testing `data_` covers
    // `encoded_` too.
    const model::EncodedTrainingData& training_data() {
        if (!data_) {
            data_ = model::get_X_encoded(state_);
            encoded_ = data_->X_encoded.to_matrix();
        }
        return *data_;
    }

    std::string feature_name(int feature) const {
        if (!state_.colnamesX || feature < 0 || static_cast<std::size_t>(feature) >= state_.colnamesX->size())
            throw ValueError("split column " + std::to_string(feature) + " has no name among the predictor names");
        return (*state_.colnamesX)[static_cast<std::size_t>(feature)];
    }

    std::string rounded(double x) const { return pyfmt::repr(pyfmt::numpy_round(x, rnd_)); }

    const KORVAState& state_;
    AutoOr<bool> coeffs_;
    int rnd_;
    std::optional<model::EncodedTrainingData> data_;  // read at the first categorical split
    std::optional<Eigen::MatrixXd> encoded_;
};

}  // namespace

// Every call creates a new printer, so the training data is encoded again for each printout that
// has a categorical split.
std::string tree_text(const KORVAState& state, const Node& tree, const std::string& indent, const AutoOr<bool>& coeffs,
                      int rnd) {
    return TreePrinter(state, coeffs, rnd).print(tree, indent);
}

// A maximum depth of 0 selects the root report, where the `tree`, `indent` and `coeffs` options
// have no effect. An unset depth goes on to the tree printout.
std::string model_text(const KORVASettings& settings, const KORVAState& state, const PrintModelOptions& options) {
    model::check_predictor_names(state);
    if (settings.max_depth && *settings.max_depth == 0)
        return root_model_text(settings, state, options.enc_table, options.rnd);
    // A node passed in the options replaces the root as the starting point, which prints just that
    // subtree and works even when the state holds no root.
    const Node* start = options.tree ? options.tree : state.root.get();
    if (!start) throw AttributeError("the model has no tree: call fit first");
    return tree_text(state, *start, options.indent, options.coeffs, options.rnd);
}

}  // namespace korva_free::reports

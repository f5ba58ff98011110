/*
 * Walks the fitted tree depth first and turns each place where a row can stop into one gated term.
 * A path map shared by the whole recursion collects the split conditions on the way down, and at a
 * stop they become one gate per feature. A node with a usable linear model also gets a
 * contribution function per used column and a finishing function applied to their sum, while other
 * stops get NaN. The functions keep pointers and references into the tree's nodes, so the tree
 * must stay alive and unchanged while the terms are in use.
 */
#include "prediction/leaf_terms.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "korva_free/errors.hpp"
#include "prediction/bounds.hpp"
#include "prediction/descent.hpp"
#include "prediction/fitted_state.hpp"
#include "prediction/leaf_evaluation.hpp"

namespace korva_free::prediction {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One split decision on the path. Conditions are kept in a list per feature because a path may
// split on the same feature several times.
struct Condition {
    int split_type;
    double threshold;
    Branch branch;
};

// The imputation statistic of each column the leaves fill, NaN for a column left as it is.
std::vector<double> fill_values(const KORVAState& state, Eigen::Index p) {
    // Starting from NaN means a missing value in a column without a statistic stays NaN after
    // filling, and so reaches the model as NaN.
    std::vector<double> fill(static_cast<std::size_t>(p), kNaN);
    if (!state.stat_vals) return fill;
    const Eigen::VectorXd& stats = *state.stat_vals;
    const auto missing_statistic = [](Eigen::Index column) {
        return ValueError("stat_vals has no imputation statistic for column " + std::to_string(column));
    };
    // With categorical predictors the statistics are ordered by position in non_categ_cols, not by
    // column number. For non_categ_cols {0, 2}, stats[1] fills column 2 and column 1 keeps NaN.
    if (state.catvar) {
        for (std::size_t k = 0; k < state.non_categ_cols.size(); ++k) {
            const int column = state.non_categ_cols[k];
            if (column < 0 || column >= p || static_cast<Eigen::Index>(k) >= stats.size()) throw missing_statistic(column);
            fill[static_cast<std::size_t>(column)] = stats[static_cast<Eigen::Index>(k)];
        }
        return fill;
    }
    // The column named is the first one without a statistic: two statistics for p = 3 report
    // column 2.
    if (stats.size() < p) throw missing_statistic(stats.size());
    for (Eigen::Index j = 0; j < p; ++j) fill[static_cast<std::size_t>(j)] = stats[j];
    return fill;
}

class TermBuilder {
public:
    TermBuilder(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& rows)
        : rules_(leaf_rules(settings, state, true)),
          rows_(rows),
          p_(state.p_root),
          fill_(fill_values(state, state.p_root)) {
        // An empty global_ means that no second clip is applied in the finishing function.
        if (settings.truncGlobal) global_ = target_range(state);
    }

    void walk(const Node& node, std::map<Eigen::Index, std::vector<Condition>>& path) {
        if (is_terminal(node)) return leaf(node, path);
        // A missing split type becomes 0, which the range check below rejects together with
        // unknown types.
        const int split_type = node.split_type.value_or(0);
        if (!node.threshold || split_type < 1 || split_type > 3 || !node.feature_index || *node.feature_index < 0 ||
            *node.feature_index >= p_)
            return unpredictable(path);
        for (const Branch branch : {Branch::left, Branch::right}) {
            // The entry is looked up again for each branch, because the end of the previous round
            // may have erased it.
            std::vector<Condition>& conditions = path[*node.feature_index];
            conditions.push_back({split_type, *node.threshold, branch});
            const Node* child = branch == Branch::left ? node.left.get() : node.right.get();
            if (child != nullptr)
                walk(*child, path);
            else
                unpredictable(path);
            // Undoes this branch's condition so the sibling sees the path as it was on entry.
            // Emptied lists are erased, otherwise later terms would get a gate for a feature that
            // is not on their path.
            path[*node.feature_index].pop_back();
            if (path[*node.feature_index].empty()) path.erase(*node.feature_index);
        }
    }

    std::vector<shapley::GatedTerm> terms;

private:
    // A term whose features are the path's, each gated by its conditions.
    static shapley::GatedTerm gated_term(const std::map<Eigen::Index, std::vector<Condition>>& path) {
        shapley::GatedTerm term;
        // Each gate copies its conditions, since the walk goes on changing the path after the term
        // is built. The value is routed as given, without filling, so a missing value can steer
        // the split.
        for (const auto& [feature, conditions] : path)
            term.features.push_back({.column = feature, .passes = [conditions](double v) {
                                         for (const Condition& c : conditions)
                                             if (route(c.split_type, v, c.threshold) != c.branch) return false;
                                         return true;
                                     }});
        return term;
    }

    void unpredictable(const std::map<Eigen::Index, std::vector<Condition>>& path) {
        shapley::GatedTerm term = gated_term(path);
        term.intercept = kNaN;
        term.offset = kNaN;
        terms.push_back(std::move(term));
    }

    // The slope of each used column, or none when the node's model cannot be evaluated on a row.
    std::optional<std::vector<double>> slopes(const Node& node) const {
        if (!node.nc_ix || node.betas->size() == 0) return std::nullopt;
        const std::vector<int>& columns = *node.nc_ix;
        // An empty list is a valid model with an intercept only, unlike nullopt, which marks the
        // node as unable to predict.
        if (columns.empty()) return std::vector<double>{};
        for (const int c : columns)
            if (c < 0 || c >= p_) return std::nullopt;
        // The scaler is indexed by full column number later on, so it has to cover all p_ columns,
        // not just the used ones.
        if (rules_.scaled && (!node.scaler || node.scaler->n_features() != p_)) return std::nullopt;
        const Eigen::VectorXd& betas = *node.betas;
        const auto used = static_cast<Eigen::Index>(columns.size());
        std::vector<double> out;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            // Entry 0 is the intercept, and the slopes come either compactly or one per predictor.
            // For columns {1, 4} and p_ = 6, three betas give betas[1] and betas[2], while seven
            // give betas[2] and betas[5].
            if (betas.size() == used + 1) out.push_back(betas[static_cast<Eigen::Index>(k) + 1]);
            else if (betas.size() == p_ + 1) out.push_back(betas[columns[k] + 1]);
            else return std::nullopt;
        }
        return out;
    }

    // Column c's part of the node's linear model at value v: filled, scaled, times the slope.
    std::function<double(double)> contribution(const Node& node, int c, double slope) const {
        const double fill = fill_[static_cast<std::size_t>(c)];
        const Scaler* scaler = rules_.scaled ? &*node.scaler : nullptr;
        return [fill, scaler, c, slope](double v) {
            // Filling precedes scaling, so the statistic is scaled like an observed value. With
            // fill 4, center 2, scale 2 and slope 3, a missing value contributes (4 - 2) / 2 * 3 =
            // 3.
            if (std::isnan(v)) v = fill;
            if (scaler != nullptr) v = (v - scaler->center[c]) / scaler->scale[c];
            return v * slope;
        };
    }

    bool finite_on_rows(const std::function<double(double)>& contribution, int c) const {
        for (Eigen::Index i = 0; i < rows_.rows(); ++i)
            if (!std::isfinite(contribution(rows_(i, c)))) return false;
        return true;
    }

    void leaf(const Node& node, const std::map<Eigen::Index, std::vector<Condition>>& path) {
        const std::optional<std::vector<double>> node_slopes = slopes(node);
        double probe = 0.0;
        // The finishing step is tried on 0.0 to learn whether it accepts this node. The function
        // stored in the term later ignores the returned failure, so a rejection has to be caught
        // here.
        if (!node_slopes || finish_leaf_value(node, rules_, probe) != Failure::none) return unpredictable(path);
        shapley::GatedTerm term = gated_term(path);
        term.intercept = (*node.betas)[0];
        const bool constant = *node.p_true == 0;  // the node mean, whatever the model gives
        if (!constant)
            for (std::size_t k = 0; k < node.nc_ix->size(); ++k) {
                const int c = (*node.nc_ix)[k];
                const double slope = (*node_slopes)[k];
                // A slope of 1.0 exposes the filled and scaled value itself, which decides whether
                // the zero-slope column may be dropped.
                if (slope == 0.0 && finite_on_rows(contribution(node, c, 1.0), c)) continue;
                add_contribution(term, c, contribution(node, c, slope));
            }
        const LeafRules rules = rules_;
        const std::optional<TargetRange> global = global_;
        // The rules and the range are copied because the builder is gone once the terms are
        // returned. Only the node is held by reference.
        term.finish = [&node, rules, global](double t) {
            finish_leaf_value(node, rules, t);
            return global ? clip_value(t, global->lower, global->upper) : t;
        };
        if (constant) {
            term.slope = 0.0;
            term.offset = term.finish(term.intercept);
        } else if (*node.p_true > 0 && *node.Fpval > rules_.psi) {
            // The blend Fpval * ybar + (1 - Fpval) * t, split into a constant and a factor. With
            // ybar 10 and Fpval 0.2 the offset is 2 and the slope 0.8, so t = 20 gives 18.
            term.offset = *node.ybar * *node.Fpval;
            term.slope = 1 - *node.Fpval;
        }
        terms.push_back(std::move(term));
    }

    // Merges the contribution into the gate's entry when the path already splits on the column, so
    // a column has at most one entry. Path {2} with model columns {2, 5} gives entry 2 with both
    // parts and entry 5 with a contribution only.
    static void add_contribution(shapley::GatedTerm& term, int c, std::function<double(double)> part) {
        for (shapley::GatedTerm::Feature& f : term.features)
            if (f.column == c) {
                f.contribution = std::move(part);
                return;
            }
        term.features.push_back({.column = c, .contribution = std::move(part)});
    }

    LeafRules rules_;
    // Borrowed from the caller and read only while the terms are being built.
    const Eigen::MatrixXd& rows_;
    Eigen::Index p_;
    std::vector<double> fill_;
    std::optional<TargetRange> global_{};
};

}  // namespace

std::vector<shapley::GatedTerm> leaf_terms(const KORVASettings& settings, const KORVAState& state,
                                           const Eigen::MatrixXd& rows) {
    if (settings.max_depth == 0)
        throw ValueError("a depth-0 model predicts with its root linear model, which has no leaf terms");
    TermBuilder builder(settings, state, rows);
    std::map<Eigen::Index, std::vector<Condition>> path;
    builder.walk(start_node(state), path);
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    return std::move(builder.terms);
}

}  // namespace korva_free::prediction

/*
 * Builds the coefficient table of one fitted linear model twice, unrounded over all coefficients
 * and rounded over the nonzero ones, together with the text printed around it. Sizes are checked
 * first, because the later steps index by position without checking again. The row count is then
 * compared with the number of nonzero slopes, which decides between bare estimates and full
 * statistics. Lists of row positions drive the selection of numbers, codes and names alike, which
 * keeps the rows of a table aligned. Those positions count the intercept as 0, while
 * `non_constant_ix` counts predictors from 0, hence the shifts by one.
 */
#include "reports/coef_summary.hpp"

#include "model/option_kinds.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "reports/coef_statistics.hpp"

#include <korva_free/errors.hpp>

#include <algorithm>
#include <optional>

namespace korva_free::reports {
namespace {

const std::string kIntercept = "[Intercept]";

// The test against zero is exact, so a tiny coefficient still counts as nonzero and NaN is kept
// too. The intercept gets no special treatment: betas (1.5, 0, -2) give {0, 2}, and (0, 3) gives
// {1}.
std::vector<Eigen::Index> nonzero_positions(const Eigen::VectorXd& betas) {
    std::vector<Eigen::Index> out;
    for (Eigen::Index j = 0; j < betas.size(); ++j)
        if (betas(j) != 0) out.push_back(j);
    return out;
}

// Without `rnd` the values are copied at full precision, so one helper serves both the complete
// table and the printed one.
std::vector<double> values_at(const Eigen::VectorXd& v, const std::vector<Eigen::Index>& rows, std::optional<int> rnd) {
    std::vector<double> out;
    out.reserve(rows.size());
    for (const Eigen::Index r : rows) out.push_back(rnd ? pyfmt::numpy_round(v(r), *rnd) : v(r));
    return out;
}

std::vector<Eigen::Index> all_positions(Eigen::Index K) {
    std::vector<Eigen::Index> out(static_cast<std::size_t>(K));
    for (Eigen::Index j = 0; j < K; ++j) out[static_cast<std::size_t>(j)] = j;
    return out;
}

template <class T>
std::vector<T> entries_at(const std::vector<T>& items, const std::vector<Eigen::Index>& rows) {
    std::vector<T> out;
    out.reserve(rows.size());
    for (const Eigen::Index r : rows) out.push_back(items[static_cast<std::size_t>(r)]);
    return out;
}

// One row per coefficient at `rows`: the statistics columns, rounded where `rnd` is given.
Table statistics_table(const Eigen::VectorXd& betas, const CoefStatistics& s, const std::vector<Eigen::Index>& rows,
                       std::optional<int> rnd, std::vector<RowLabel> index) {
    // P-values are left unrounded even when `rnd` is given: with two decimals 0.0004 would turn
    // into 0 and the column would no longer explain its significance code.
    return Table({Column::real("Estimate", values_at(betas, rows, rnd)),
                  Column::real("Std. Error", values_at(s.std_error, rows, rnd)),
                  Column::real("t value", values_at(s.t_value, rows, rnd)),
                  Column::real("P(>|t|)", values_at(s.p_value, rows, std::nullopt)),
                  Column::text("Significance", entries_at(s.significance, rows))},
                 std::move(index));
}

// Used when there are too few rows for standard errors. No row labels are passed, so nonzero
// positions {0, 2} appear as rows 0 and 1, and the names of those rows are found only in
// `colnamesX_nz`.
Table estimates_table(const Eigen::VectorXd& betas, const std::vector<Eigen::Index>& rows, std::optional<int> rnd) {
    return Table({Column::real("Estimate", values_at(betas, rows, rnd))});
}

// The name of every coefficient: "[Intercept]", then the name of each non-constant column.
std::vector<std::string> coefficient_names(const std::vector<std::string>& with_intercept,
                                           const std::vector<int>& positions) {
    std::vector<std::string> out;
    for (const int c : positions) {
        // Positions arrive already shifted by one for the intercept, so the message subtracts it
        // again and reports the predictor's own position. The name list holds at least the
        // intercept, which keeps `size() - 1` from wrapping around.
        if (c < 0 || static_cast<std::size_t>(c) >= with_intercept.size())
            throw ValueError("column position " + std::to_string(c - 1) + " has no name among " +
                             std::to_string(with_intercept.size() - 1) + " predictor names");
        out.push_back(with_intercept[static_cast<std::size_t>(c)]);
    }
    return out;
}

// The model's categorical columns with a nonzero slope, in `catvar` order.
std::vector<int> categorical_columns_shown(const std::optional<std::vector<int>>& catvar,
                                           const std::vector<int>& non_constant_ix, const Eigen::VectorXd& betas) {
    std::vector<int> out;
    if (!catvar) return out;
    for (const int c : *catvar) {
        // Slope j belongs to `non_constant_ix[j - 1]`, so the loop starts after the intercept.
        // With `non_constant_ix` {0, 3}, betas (1, 0, 2) and `catvar` {3}, j = 2 matches column 3.
        // The sizes must have passed `check_sizes` before this lookup.
        for (Eigen::Index j = 1; j < betas.size(); ++j) {
            if (betas(j) != 0 && non_constant_ix[static_cast<std::size_t>(j - 1)] == c) {
                // A column repeated in `catvar` is counted once; otherwise a single predictor
                // could select the plural wording in `categorical_notes`.
                if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
                break;
            }
        }
    }
    return out;
}

std::string estimator_name(const KORVASettings& settings) {
    switch (model::leaf_estimator_of(settings.model_in_leaves)) {
        case model::LeafEstimator::sarvo: return "Sarvo";
        case model::LeafEstimator::adaptive_net: return "Adaptive Net";
    }
    return "Adaptive Net";
}

std::string header_line(const KORVASettings& settings, bool keepEN) {
    if (!keepEN) return "Estimated linear model coefficients (OLS):\n";
    return "Estimated nonzero " + estimator_name(settings) + " coefficients:\n";
}

// The notes are numbered only when the note on approximate normality comes first; alone, the
// second one is plain "*Note:". Split search is mentioned for more than one fold or a maximum
// depth above 0, and an unset depth counts as 0.
std::string notes(const KORVASettings& settings, bool keepEN) {
    std::string out;
    if (keepEN) out += "*Note 1: Estimates are only approximately Gaussian in " + estimator_name(settings) + " regression.\n";
    // A tree's structure came from a split search, and cross-validation chose among models.
    const bool searched = (!settings.n_folds.is_auto() && settings.n_folds.value() > 1) || settings.max_depth.value_or(0) > 0;
    out += keepEN ? "*Note 2: " : "*Note: ";
    out += searched ? "p-values above not adjusted for variable selection, multiplicity or split search.\n"
                    : "p-values above not adjusted for variable selection or multiplicity.\n";
    return out;
}

std::string categorical_notes(const KORVAState& state, const std::vector<int>& shown,
                              const std::vector<std::string>& colnamesX) {
    if (!state.catvar) return "";
    std::string out;
    if (shown.size() == 1) {
        // The names stored in the state take precedence over the list passed in, and a column
        // beyond the end of the chosen list is shown by its number instead of failing.
        const auto& names = state.colnamesX ? *state.colnamesX : colnamesX;
        const auto c = static_cast<std::size_t>(shown.front());
        out += "**Estimate for categorical variable " + (c < names.size() ? names[c] : std::to_string(c)) +
               " corresponds to its encoded values.\n";
    } else if (shown.size() > 1) {
        out += "**Estimates for categorical variables correspond to their encoded values.\n";
    }
    // Added for every model that has `catvar`, even when none of its categorical predictors has a
    // nonzero slope.
    out += "A positive coefficient implies the factor's influence is consistent with its effect in isolation; a "
           "negative sign indicates a reversal once other factors are accounted for.\n";
    return out;
}

// These intervals restate the strict comparisons of `significance_code`, and the last remark
// restates the 0.5 limit applied in `make_coef_summary_table`. A change to either limit has to be
// made here as well.
const char* const kLegend =
    "--- P(>|t|) significance codes ---\n"
    "[0-0.001): '***', [0.001-0.01): '**', [0.01-0.05): '*', [0.05-0.1): '.', else: ' '. >0.5: (name)\n";

// With 3 non-constant columns there must be 3 data columns and 4 coefficients, the extra one being
// the intercept. A node without a row count passes, because the count used later is taken from the
// data.
void check_sizes(const std::vector<int>& non_constant_ix, const Eigen::MatrixXd& X, const Eigen::VectorXd& betas,
                 const Node& node) {
    if (static_cast<Eigen::Index>(non_constant_ix.size()) != X.cols() || betas.size() != X.cols() + 1)
        throw ValueError("coefficient table: " + std::to_string(non_constant_ix.size()) + " non-constant columns, " +
                         std::to_string(X.cols()) + " data columns and " + std::to_string(betas.size()) +
                         " coefficients do not fit together");
    if (node.n && *node.n != X.rows())
        throw ValueError("coefficient table: the node has " + std::to_string(*node.n) + " rows but its data " +
                         std::to_string(X.rows()));
}

}  // namespace

CoefSummary make_coef_summary_table(const KORVASettings& settings, const KORVAState& state,
                                    const std::vector<int>& non_constant_ix, const Eigen::MatrixXd& X_leaf_nc_ix,
                                    const std::vector<std::string>& colnamesX, const Eigen::VectorXd& betas,
                                    const Node& curr_node, int rnd, bool print_table) {
    check_sizes(non_constant_ix, X_leaf_nc_ix, betas, curr_node);
    const auto n = static_cast<int>(X_leaf_nc_ix.rows());
    const std::vector<Eigen::Index> nonzero = nonzero_positions(betas);

    CoefSummary out;
    // For `non_constant_ix` {0, 2} the positions become {0, 1, 3}.
    out.coef_positions.push_back(0);
    for (const int c : non_constant_ix) out.coef_positions.push_back(c + 1);
    out.colnamesX = colnamesX;
    out.colnamesX.insert(out.colnamesX.begin(), kIntercept);
    std::vector<std::string> names = coefficient_names(out.colnamesX, out.coef_positions);
    // Determined before the branch on the row count, so both kinds of result carry the number of
    // categorical predictors.
    const std::vector<int> categorical_shown = categorical_columns_shown(state.catvar, non_constant_ix, betas);
    out.num_catvars_in_sum_table = static_cast<int>(categorical_shown.size());

    // The statistics need more rows than nonzero slopes. With 5 nonzero slopes, 5 rows end here,
    // while 6 rows go on with n − p − 1 = 0 raised to one degree of freedom. This path needs no
    // SSE and never puts names in parentheses.
    if (n <= nonzero_slopes(betas)) {
        out.df_out = estimates_table(betas, all_positions(betas.size()), std::nullopt);
        out.df_out_nz = estimates_table(betas, nonzero, rnd);
        out.colnamesX_nz = entries_at(names, nonzero);
        if (print_table)
            out.text = "Note: as n \u2264 p_nonzero, only (nonzero) beta estimates are provided\n" +
                       out.df_out_nz.to_string() + "\n";
        return out;
    }

    if (!curr_node.SSE) throw ValueError("coefficient table: the node has no residual sum of squares (SSE)");
    const CoefStatistics stats = coef_statistics(X_leaf_nc_ix, betas, *curr_node.SSE);
    // This has to happen before the names are copied into `colnamesX_nz`, which also label the
    // printed rows. A NaN p-value fails the comparison and leaves the name plain; `out.colnamesX`
    // is a separate list and keeps its names as given.
    for (Eigen::Index j = 0; j < betas.size(); ++j)
        if (stats.p_value(j) > 0.5) names[static_cast<std::size_t>(j)] = "(" + names[static_cast<std::size_t>(j)] + ")";
    out.colnamesX_nz = entries_at(names, nonzero);
    out.df_out = statistics_table(betas, stats, all_positions(betas.size()), std::nullopt, {});
    out.df_out_nz = statistics_table(betas, stats, nonzero, rnd,
                                     std::vector<RowLabel>(out.colnamesX_nz.begin(), out.colnamesX_nz.end()));
    // `categorical_notes` gets the list without the intercept in front, since `catvar` counts
    // predictors from 0. In `out.colnamesX`, index 3 would name predictor 2.
    if (print_table)
        out.text = header_line(settings, curr_node.keepEN) + out.df_out_nz.to_string() + "\n" +
                   notes(settings, curr_node.keepEN) + categorical_notes(state, categorical_shown, colnamesX) + kLegend;
    return out;
}

}  // namespace korva_free::reports

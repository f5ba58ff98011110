/*
 * Correlates each predictor with the target on the training table and turns the absolute values
 * into ranked shares. target_correlations does the checking and the correlating and also serves
 * callers that want the signed values; varImpMarg builds on it, sorts, optionally draws, and
 * rounds only for the returned table. Which correlation is used follows from the tree depth and
 * travels with the result, so the chart title agrees with the numbers.
 */
#include "importance/marginal_importance.hpp"

#include <algorithm>
#include <cmath>

#include "importance/score_table.hpp"
#include "korva_free/errors.hpp"
#include "model/encoding.hpp"
#include "model/predictor_names.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/stats/correlation.hpp"

namespace korva_free::importance {
namespace {

// Names and shares are parallel: the same position in both belongs to one predictor.
struct Ranked {
    std::vector<std::string> names;
    std::vector<double> shares;
};

// Descending, missing shares last; equal shares keep predictor order.
Ranked ranked(const std::vector<std::string>& names, const Eigen::VectorXd& shares) {
    Ranked out;
    for (std::size_t i : descending_order(shares)) {
        out.names.push_back(names[i]);
        out.shares.push_back(shares(static_cast<Eigen::Index>(i)));
    }
    return out;
}

}  // namespace

TargetCorrelations target_correlations(const KORVAState& state) {
    // The state is checked in stages, since each later step dereferences what the earlier ones
    // have established.
    if (!state.colnamesX) throw AttributeError("varImpMarg needs a fitted model: it has no predictor names yet");
    model::check_predictor_names(state);
    if (!state.df_Leaf_X_train_original_Y_Yhat) throw AttributeError("the model has no training table: call fit first");
    const Table& training = *state.df_Leaf_X_train_original_Y_Yhat;
    // The target is taken by position, as the next-to-last column, so the training table's column
    // order matters here.
    const Eigen::VectorXd y = training.column(training.n_cols() - 2).to_vector();
    const Eigen::MatrixXd X = model::get_X_encoded(state).X_encoded.to_matrix();
    // Callers pair correlations with names by index, so a mismatch must stop here rather than
    // mislabel rows or read past the end.
    if (static_cast<std::size_t>(X.cols()) != state.colnamesX->size())
        throw ValueError("the training table does not hold one column per predictor name");
    TargetCorrelations out{.pearson = state.tree_depth == 0, .r = Eigen::VectorXd(X.cols())};
    const stats::CorrelationMethod method = out.pearson ? stats::CorrelationMethod::pearson
                                                        : stats::CorrelationMethod::kendall;
    for (Eigen::Index j = 0; j < X.cols(); ++j) out.r(j) = stats::correlation(X.col(j), y, method);
    return out;
}

Table varImpMarg(const KORVAState& state, const VarImpMargOptions& options) {
    const TargetCorrelations correlations = target_correlations(state);
    const std::vector<std::string>& names = *state.colnamesX;
    const bool root_model = correlations.pearson;
    const Eigen::VectorXd abs_corr = correlations.r.cwiseAbs();
    // Correlations of -0.6 and 0.2 become 0.6 and 0.2 and then shares of 0.75 and 0.25. The sign
    // is lost, and a NaN spreads to each share through the sum.
    const Eigen::VectorXd shares = abs_corr / linalg::pairwise_sum(abs_corr.data(), abs_corr.size());

    const Ranked r = ranked(names, shares);
    // The chart gets the unrounded shares; options.rnd affects only the table.
    if (options.plot)
        plot_marginal_importance(r.names, r.shares,
                                 root_model ? "KORVA™ Variable Individual Importance Scores (by Pearson's rho)"
                                            : "KORVA™ Variable Individual Importance Scores (by Kendall's tau)");
    std::vector<double> rounded;
    for (double s : r.shares) rounded.push_back(pyfmt::numpy_round(s, options.rnd));
    std::vector<RowLabel> index(r.names.begin(), r.names.end());
    return Table({Column::real("Importance", std::move(rounded))}, std::move(index));
}

void plot_marginal_importance(const std::vector<std::string>& names, const std::vector<double>& shares,
                              const std::string& title) {
    const std::size_t shown = std::min<std::size_t>(10, shares.size());
    // Starting from opposite infinities lets the first real share set both limits.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = 0; i < shown; ++i) {
        // The running limit must stay the first argument: std::min and std::max return it when the
        // comparison with a NaN is false, so missing shares leave the limits alone.
        lo = std::min(lo, shares[i]);
        hi = std::max(hi, shares[i]);
    }
    const chart::ColorScale scale{.cmap = chart::LinearColormap({chart::Color("darkblue"), chart::Color("orangered")}),
                                  .norm = chart::Normalize{lo, hi}};
    std::vector<double> rows, widths;
    std::vector<std::string> labels;
    std::vector<chart::Color> colors;
    for (std::size_t i = 0; i < shown; ++i) {
        rows.push_back(static_cast<double>(i));
        labels.push_back(names[i]);
        // A missing share draws no bar.
        widths.push_back(std::isnan(shares[i]) ? 0.0 : shares[i]);
        // The scale is never asked for the colour of a NaN. If all shown shares are missing, the
        // limits stay infinite but are not used for any bar.
        colors.push_back(std::isnan(shares[i]) ? chart::Color("none") : scale(shares[i]));
    }
    chart::Figure fig = chart::Figure::subplots(6.4, 4.8);
    chart::Axes& ax = fig.ax();
    ax.barh(rows, widths, {.colors = colors});
    ax.set_yticks(rows, labels);
    ax.y.inverted = true;
    ax.spines = chart::Spines{.left = false, .right = false, .top = false};
    ax.set_title(title);
    ax.set_xlabel("Relative Individual Importance");
    chart::show(fig);
}

}  // namespace korva_free::importance

// The report of a model fitted as one linear model at the root.
#include "model/encoding.hpp"
#include "model/imputation.hpp"
#include "model/option_kinds.hpp"
#include "model/shared_routines.hpp"
#include "platform/distributions/distributions.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "reports/coef_statistics.hpp"
#include "reports/coef_summary.hpp"
#include "reports/encoding_tables.hpp"
#include "reports/model_columns.hpp"
#include "reports/printed_model.hpp"

#include <korva_free/errors.hpp>

#include <cmath>

namespace korva_free::reports {
namespace {

// The observed target: the second-to-last column of the training table.
Eigen::VectorXd training_target(const KORVAState& state) {
    // training_table in training/final_tree.cpp puts the node id first and the target and fitted
    // values last, so counting from the end finds the target however many predictors lie between.
    const Table& table = *state.df_Leaf_X_train_original_Y_Yhat;
    if (table.n_cols() < 3) throw ValueError("the training table has no target column");
    return table.column(table.n_cols() - 2).to_vector();
}

std::string rounded(double x, int rnd) { return pyfmt::repr(pyfmt::numpy_round(x, rnd)); }

// Unwraps a fitted field or raises an error naming it. The result refers into the state and is
// valid only as long as that field is.
template <class T>
const T& required(const std::optional<T>& value, const char* name) {
    if (!value) throw AttributeError(std::string("the depth-0 model has no ") + name + ": call fit first");
    return *value;
}

// RMSE, adjusted R², F statistic against the mean-only model and its p-value.
std::string metrics_text(const KORVAState& state, const Eigen::VectorXd& y, Eigen::Index n, int rnd) {
    const double SSE = required(state.SSE_LM, "SSE_LM");
    const int p_true = nonzero_slopes(required(state.betas_LM, "betas_LM"));
    const double RMSE = std::sqrt(SSE / static_cast<double>(n));
    // The squared error around the mean, which is the error of the mean-only model that F compares
    // against.
    const double SST = model::SSE(y, linalg::numpy_mean(y));
    const double SSR = SST - SSE;
    // Observations left after the nonzero slopes and the intercept: n = 50 with 3 such slopes
    // gives 46.
    const auto dof = static_cast<double>(n - p_true - 1);
    std::string out, R2_adj, F_stat, Fpval;
    // Without slopes the adjustment factor (n - 1) / dof is 1, so plain R² serves, and F is set by
    // hand because its formula divides by p_true.
    if (p_true == 0) {
        R2_adj = rounded(1 - SSE / SST, rnd);
        F_stat = "0";
        Fpval = "1";
    } else if (dof > 0) {
        R2_adj = rounded(1 - (SSE / dof) / (SST / static_cast<double>(n - 1)), rnd);
        const double F = (SSR / p_true) / (SSE / dof);
        Fpval = pyfmt::repr(model::precision_round(1 - distributions::f_cdf(F, p_true, dof)));
        // A nearly perfect fit drives SSE towards 0 and F towards infinity; the cap prints a bound
        // instead.
        F_stat = F > 1e16 ? "> 1e+16" : pyfmt::repr(model::precision_round(F));
    } else {
        // For example, n = 10 with 9 nonzero slopes leaves dof at 0. The notice goes out ahead of
        // the metrics heading.
        out += "Undefined Adj. R\u00b2 and F-stat (n - true p - 1 \u2264 0)\n";
    }
    out += "\n--- Terminal node metrics ---\n";
    if (dof > 0)
        out += "RMSE: " + rounded(RMSE, rnd) + ". Adj. R\u00b2: " + R2_adj + ". F-stat: " + F_stat + ", p-value: " + Fpval +
               ".\n";
    else
        out += "RMSE: " + rounded(RMSE, rnd) + ". Adj. R\u00b2: Undefined. F-stat: Undefined.\n";
    return out;
}

}  // namespace

std::string root_model_text(const KORVASettings& settings, const KORVAState& state, bool enc_table, int rnd) {
    if (!state.root) throw AttributeError("the model has no root: call fit first");
    // Encoded first, then filled, so that the column positions in root_nc_ix index this matrix.
    const Eigen::MatrixXd X_leaf = model::fill_NAs(state, model::get_X_encoded(state).X_encoded.to_matrix());
    const Eigen::VectorXd y = training_target(state);
    std::string out;
    if (state.root_nc_ix.empty()) {
        out += "\u26a0\ufe0f Careful: All columns have constant values. Fitting just a constant.\n";
        out += "Predicted constant: " + rounded(linalg::numpy_mean(y), rnd) + "\n";
    } else {
        const bool destandardized = model::is_scaled(settings);
        if (destandardized) out += "Showing destandardized regression coefficients\n";
        // Only the chosen set is demanded here, but metrics_text counts slopes in betas_LM either
        // way, so a scaled model needs both.
        const Eigen::VectorXd& betas =
            destandardized ? required(state.betas_LM_orig, "betas_LM_orig") : required(state.betas_LM, "betas_LM");
        const CoefSummary summary = make_coef_summary_table(settings, state, state.root_nc_ix,
                                                            columns_of(X_leaf, state.root_nc_ix), model_names(state),
                                                            betas, *state.root, rnd);
        // The encoding tables take the category count and column names from the summary, which is
        // why it is built first.
        out += summary.text +
               encoding_tables_text(state, enc_table, summary.num_catvars_in_sum_table, summary.colnamesX_nz);
    }
    return out + metrics_text(state, y, X_leaf.rows(), rnd);
}

}  // namespace korva_free::reports

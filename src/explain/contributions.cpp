/*
 * Splits one prediction into a contribution per predictor, by one of two routes that the
 * constructor picks from the tree depth. At depth 0 it stores only the base value, and each
 * explanation multiplies the root slopes by the filled profile's distance from the column means.
 * For a deeper tree it derives the leaf terms from the unfilled training matrix once and reuses
 * them for each finite profile. Whether those terms exist is what explain tests, so the route
 * cannot change after construction.
 */
#include "explain/contributions.hpp"

#include "korva_free/errors.hpp"
#include "model/option_kinds.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "prediction/leaf_terms.hpp"
#include "prediction/batch_prediction.hpp"

namespace korva_free::explain {
namespace {

// Column means as numpy takes them along the rows: one running sum per column.
Eigen::VectorXd column_means(const Eigen::MatrixXd& X) {
    Eigen::VectorXd means(X.cols());
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        double sum = 0.0;
        for (Eigen::Index i = 0; i < X.rows(); ++i) sum += X(i, j);
        means(j) = sum / static_cast<double>(X.rows());
    }
    return means;
}

ValueList numbers_of(const Eigen::VectorXd& row) {
    ValueList values;
    for (Eigen::Index j = 0; j < row.size(); ++j) values.emplace_back(row(j));
    return values;
}

}  // namespace

Eigen::VectorXd root_slopes(const KORVASettings& settings, const KORVAState& state, Eigen::Index p) {
    const Node& root = *state.root;
    const std::optional<Eigen::VectorXd>& betas = model::is_scaled(settings) ? root.betas_orig : root.betas;
    if (!betas || betas->size() == 0) throw AttributeError("the root node has no linear model to explain");
    Eigen::VectorXd slopes = Eigen::VectorXd::Zero(p);
    // With nc_ix = {0, 2}, p = 3 and coefficients (b0, b1, b2), the slopes become (b1, 0, b2).
    // Entry 0 is skipped as the intercept, and a column missing from nc_ix keeps its zero.
    if (root.nc_ix && static_cast<Eigen::Index>(root.nc_ix->size()) + 1 == betas->size()) {
        for (std::size_t k = 0; k < root.nc_ix->size(); ++k)
            slopes((*root.nc_ix)[k]) = (*betas)(static_cast<Eigen::Index>(k) + 1);
        return slopes;
    }
    if (betas->size() != p + 1)
        throw ValueError("the root model has " + std::to_string(betas->size() - 1) + " slopes for " +
                         std::to_string(p) + " predictors");
    return betas->tail(p);
}

double mean_fitted_value(const KORVAState& state) {
    const Table& table = *state.df_Leaf_X_train_original_Y_Yhat;
    return linalg::numpy_mean(table.column(table.n_cols() - 1).to_vector());
}

Eigen::VectorXd linear_contributions(const KORVASettings& settings, const KORVAState& state,
                                     const Eigen::MatrixXd& X_encoded_noNAs, const Eigen::VectorXd& x_encoded_noNAs) {
    const Eigen::VectorXd slopes = root_slopes(settings, state, x_encoded_noNAs.size());
    return slopes.cwiseProduct(x_encoded_noNAs - column_means(X_encoded_noNAs));
}

ContributionExplainer::ContributionExplainer(const KORVASettings& settings, const KORVAState& state,
                                             const Eigen::MatrixXd& X_encoded, const Eigen::MatrixXd& X_encoded_noNAs,
                                             std::vector<std::string> names)
    : settings_(&settings), state_(&state), X_encoded_(&X_encoded), X_encoded_noNAs_(&X_encoded_noNAs),
      names_(std::move(names)) {
    // An unset depth counts as 0. Returning here leaves terms_ empty, which is what sends explain
    // and linear() to the linear route.
    if (state.tree_depth.value_or(0) == 0) {
        base_value_ = mean_fitted_value(state);
        return;
    }
    if (X_encoded.rows() == 0) throw ValueError("the background of the Shapley explainer has no rows");
    base_value_ = linalg::numpy_mean(prediction::predict_encoded_rows(settings, state, X_encoded));
    terms_.emplace(prediction::leaf_terms(settings, state, X_encoded), X_encoded);
}

shapley::Explanation ContributionExplainer::explain(const Eigen::VectorXd& x_encoded,
                                                    const Eigen::VectorXd& x_encoded_noNAs) const {
    shapley::Explanation e{.values = {}, .base_value = base_value_, .data = x_encoded, .display_data = numbers_of(x_encoded),
                           .feature_names = names_};
    if (!terms_) {
        e.values = linear_contributions(*settings_, *state_, *X_encoded_noNAs_, x_encoded_noNAs);
        return e;
    }
    // Must come before the stacking below, which needs the profile and the background to have
    // equally many columns.
    if (x_encoded.size() != X_encoded_->cols())
        throw ValueError("the row has " + std::to_string(x_encoded.size()) + " values, but the background has " +
                         std::to_string(X_encoded_->cols()) + " columns");
    shapley::TermValues values;
    if (x_encoded.allFinite()) {
        values = terms_->explain(x_encoded);
    } else {
        // A column a leaf leaves out for its zero slope may not be finite here: read it with the profile.
        Eigen::MatrixXd rows(X_encoded_->rows() + 1, X_encoded_->cols());
        // The profile is the last row only while the terms are derived. The background handed over
        // next is still the training matrix alone, so the profile is not compared with itself.
        rows << *X_encoded_, x_encoded.transpose();
        values = shapley::GatedTermsExplainer(prediction::leaf_terms(*settings_, *state_, rows), *X_encoded_)
                     .explain(x_encoded);
    }
    // Only this route copies the sampling flag; the linear one returned earlier with the flag at
    // its default.
    e.values = std::move(values.values);
    e.sampled = values.sampled;
    return e;
}

}  // namespace korva_free::explain

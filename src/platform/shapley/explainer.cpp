/*
 * Explains single rows against a background that is checked, reduced and predicted once at
 * construction. For each row it finds the varying features, checks their number against the
 * budget, builds a game over them and picks enumeration or sampling by their count. The players'
 * values are then spread back over the full set of columns. Explaining leaves the explainer
 * unchanged, and the fixed seeds make repeated calls draw the same orders.
 */
#include "platform/shapley/explainer.hpp"

#include <string>
#include <utility>

#include "korva_free/errors.hpp"
#include "platform/shapley/background.hpp"
#include "platform/shapley/estimators.hpp"

namespace korva_free::shapley {

namespace {

Eigen::MatrixXd checked_background(const Eigen::MatrixXd& background, std::size_t n_names) {
    if (background.rows() == 0) throw ValueError("the background of the Shapley explainer has no rows");
    if (static_cast<std::size_t>(background.cols()) != n_names)
        throw ValueError("the background has " + std::to_string(background.cols()) + " columns, but " +
                         std::to_string(n_names) + " feature names were given");
    return sample_background(background, max_background_rows, background_seed);
}

ValueList numbers_of(const Eigen::VectorXd& row) {
    ValueList values;
    values.reserve(static_cast<std::size_t>(row.size()));
    for (Eigen::Index j = 0; j < row.size(); ++j) values.emplace_back(row(j));
    return values;
}

void check_budget(Eigen::Index players) {
    // 249 features need 499 evaluations and pass; 250 need 501 and throw. Passing also guarantees
    // at least one permutation, which permutation_values requires.
    if (!within_budget(players))
        throw ValueError("Shapley values of " + std::to_string(players) + " varying features need at least " +
                         std::to_string(2 * players + 1) + " evaluations, more than the budget of " +
                         std::to_string(max_evaluations));
}

// The contributions of the game's players, by enumeration or by sampling as their number allows.
Eigen::VectorXd player_values(const CoalitionGame& game) {
    // Ten players mean 1024 enumerated coalitions. Eleven get 500 / 23 = 21 permutations, that is
    // 42 walks of 10 inner coalitions each.
    if (game.players() <= max_exact_features) return exact_values(game);
    return permutation_values(game, sampled_permutations(game.players()), permutation_seed);
}

}  // namespace

// background_ is initialised before feature_names_, so the parameter's size is read before its
// contents are moved away. Swapping the two members' declarations would break the column check.
Explainer::Explainer(PredictFunction predict, const Eigen::MatrixXd& background, std::vector<std::string> feature_names)
    : predict_(std::move(predict)),
      background_(checked_background(background, feature_names.size())),
      feature_names_(std::move(feature_names)) {
    if (!predict_) throw ValueError("the Shapley explainer needs a prediction function");
    base_value_ = mean_prediction(predict_checked(predict_, background_));
}

Explanation Explainer::explain(const Eigen::VectorXd& row) const {
    if (row.size() != background_.cols())
        throw ValueError("the row has " + std::to_string(row.size()) + " values, but the background has " +
                         std::to_string(background_.cols()) + " columns");
    std::vector<Eigen::Index> varying = varying_features(row, background_);
    // Comes before the game is built, because its constructor already calls the prediction
    // function.
    check_budget(static_cast<Eigen::Index>(varying.size()));
    const CoalitionGame game(predict_, background_, base_value_, row, std::move(varying));
    const Eigen::VectorXd player = player_values(game);

    Explanation explanation{Eigen::VectorXd::Zero(row.size()), base_value_, row, numbers_of(row), feature_names_,
                            game.players() > max_exact_features};
    // Players are numbered within the varying features: if those are columns 1 and 4, player 1
    // fills column 4. The remaining columns keep their initial 0.
    for (std::size_t m = 0; m < game.varying().size(); ++m)
        explanation.values(game.varying()[m]) = player(static_cast<Eigen::Index>(m));
    return explanation;
}

}  // namespace korva_free::shapley

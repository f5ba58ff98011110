#pragma once
// Model-agnostic importance of any prediction function: each feature's column is perturbed once,
// alone (direct importance) or with the perturbation carried over to correlated features (systemic).
// The engine keeps its own copy of the data; every prediction is one call on a whole table.
#include <Eigen/Core>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free {

namespace importance {
enum class ErrorMetric;  // the engine's scoring measure, parsed from the metric text where scoring starts
}

// One prediction per row of the table it is given.
using PredictFunction = std::function<Eigen::VectorXd(const Eigen::MatrixXd&)>;

// A prediction function with several outputs per row (class probabilities, say): the engine scores
// column `target_class_index` of its result.
struct MultiOutputPredictFunction {
    std::function<Eigen::MatrixXd(const Eigen::MatrixXd&)> predict;
};

struct FeatureImportanceOptions {
    std::optional<std::string> corr_method = "spearman";  // "pearson", "kendall" or "spearman"; none: no correlations
    int target_class_index = 1;                           // column kept of a multi-output prediction
    bool verbose = false;                                 // print the correlation tolerance used
};

struct ImportanceFitOptions {
    bool perm_optimal = true;  // rank-cyclic permutation; false: rotation of the rows by half their count
    bool prescreen = false;    // score only the features whose replacement changes some prediction
};

struct DirectImportanceOptions {
    std::string metric = "mae";  // "mae", "mse" or "rmse", any letter case
    bool normalize = true;       // shares summing to 1, with the noise floor
    bool return_local = true;    // record the per-row local importance
    double tol = 1e-16;          // noise floor: normalised shares below it become 0
};

struct SystemicImportanceOptions {
    std::string metric = "mae";
    double corr_quantile = 0.95;                // quantile of the null correlations taken as τ, in [0, 1]
    std::optional<double> tau{};                // the caller's correlation tolerance; none: from the null
    bool normalize = true;
    bool plot_heatmap = false;                  // draw and save the impact-propagation heat map
    std::optional<std::string> filename{};      // heat-map file name part; none: today's date
    bool return_local = true;
    double tol = 1e-16;
};

// The score dictionary's own arguments, then those it hands on to the chosen method: an argument
// that method does not take is refused with a TypeError naming it.
struct ImportanceDictOptions {
    std::string metric = "mae";
    bool normalize = true;
    bool systemic = false;                      // false: direct importance; true: systemic importance
    std::optional<bool> return_local{};
    std::optional<double> tol{};
    std::optional<double> corr_quantile{};      // systemic only
    std::optional<double> tau{};                // systemic only
    std::optional<bool> plot_heatmap{};         // systemic only
    std::optional<std::string> filename{};      // systemic only
};

class FeatureImportance;

namespace importance {
// The library's own entry to systemic importance, which writes its lines to `out`; the member below
// writes them to standard output.
Eigen::VectorXd systemic_importance(FeatureImportance& fi, const SystemicImportanceOptions& options,
                                    std::ostream& out);
}  // namespace importance

class FeatureImportance {
public:
    explicit FeatureImportance(const FeatureImportanceOptions& options = {});

    // Records the data and the prediction function, prescreens the features on request, computes the
    // baseline predictions and fixes the permutation mode. `y` plays no part (none is accepted).
    FeatureImportance& fit(const PredictFunction& predict_fn, const Table& X, const std::optional<Eigen::VectorXd>& y,
                           const ImportanceFitOptions& options = {});
    FeatureImportance& fit(const PredictFunction& predict_fn, const Eigen::MatrixXd& X,
                           const std::optional<Eigen::VectorXd>& y, const ImportanceFitOptions& options = {});
    FeatureImportance& fit(const MultiOutputPredictFunction& predict_fn, const Table& X,
                           const std::optional<Eigen::VectorXd>& y, const ImportanceFitOptions& options = {});
    FeatureImportance& fit(const MultiOutputPredictFunction& predict_fn, const Eigen::MatrixXd& X,
                           const std::optional<Eigen::VectorXd>& y, const ImportanceFitOptions& options = {});

    // One score per column of the fitted table (0 for features the prescreen dropped).
    Eigen::VectorXd direct_importance(const DirectImportanceOptions& options = {});
    Eigen::VectorXd systemic_importance(const SystemicImportanceOptions& options = {});
    // The direct or systemic scores by feature name, in column order.
    ValueDict get_importance_dict(const ImportanceDictOptions& options = {});

    // The prediction wrapper: the fitted prediction function, or column `target_class_index` of a
    // multi-output one (read at every call). AttributeError before `fit`.
    Eigen::VectorXd predict_fn_(const Eigen::MatrixXd& X_in) const;

    // --- settings ---
    std::optional<std::string> corr_method;
    int target_class_index = 1;
    bool verbose = false;
    int seed = 123;                           // seed of the null permutations
    std::optional<double> corr_tol_ = 0.0;    // correlation tolerance τ in force

    // --- fitted data (fit) ---
    Eigen::Index p_orig = 0;
    std::vector<std::string> feature_names_;
    Eigen::MatrixXd X_full_;                  // the engine's copy of the fitted table
    std::vector<bool> mask_used_;             // true for the used features
    std::vector<std::string> feature_names_used_;

    // --- standardised state (systemic importance) ---
    std::optional<Eigen::VectorXd> mu_;
    std::optional<Eigen::VectorXd> sigma_;    // population spreads, zeros replaced by 1
    std::optional<Eigen::MatrixXd> corr_;     // correlations of the used columns, zero diagonal
    bool standardized = false;                // whether Z_ holds standardised values
    Eigen::MatrixXd Z_;                       // the used columns the loop perturbs
    Eigen::VectorXd y_pred_orig_;             // baseline predictions
    // The permutation mode: none for the rank-cyclic permutation, otherwise the row order of the
    // half-length rotation (row i receives the value of row (i − n/2) mod n).
    std::optional<std::vector<Eigen::Index>> perm_optimal_;

    // --- scores and loop outputs ---
    Eigen::VectorXd scores_direct_;           // raw scores of the used features
    Eigen::VectorXd scores_systemic_;
    std::optional<Eigen::MatrixXd> local_importance_matrix;  // rows × used features, signed losses
    std::optional<Eigen::VectorXd> colors_toPlot;            // signed effect per used feature
    std::optional<Eigen::VectorXd> directions;               // its sign (NaN where it is NaN)
    bool tau_user_defined = false;
    std::optional<double> corr_quantile;
    bool has_active_propagation = false;
    std::optional<Eigen::MatrixXd> corr_masked_;  // |corr_| where at least τ, else 0

private:
    friend Eigen::VectorXd importance::systemic_importance(FeatureImportance& fi,
                                                           const SystemicImportanceOptions& options, std::ostream& out);
    using Predictor = std::variant<PredictFunction, MultiOutputPredictFunction>;

    // The fitted table as the engine keeps it: names, values as reals, which columns held text.
    struct FitData {
        std::vector<std::string> names;
        Eigen::MatrixXd X;
        std::vector<bool> text_columns;
        static FitData of(const Table& X);
        static FitData of(const Eigen::MatrixXd& X);
    };
    FeatureImportance& fit_data(const Predictor& predictor, FitData data, const ImportanceFitOptions& options);
    std::vector<Eigen::Index> used_columns() const;
    Eigen::MatrixXd used_part() const;
    void require_fitted(const char* attribute) const;
    Eigen::VectorXd score(bool propagate, importance::ErrorMetric metric, bool return_local);
    void standardize(std::ostream& out);

    std::optional<Predictor> predictor_;
    std::vector<bool> text_columns_;  // columns of a fitted table that held text
};

}  // namespace korva_free

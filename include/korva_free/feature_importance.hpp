#pragma once
// Model-agnostic importance of any prediction function: each feature's column is perturbed once,
// alone (direct importance) or with the perturbation carried over to correlated features (systemic).
#include <Eigen/Core>
#include <functional>
#include <optional>
#include <string>

#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free {

using PredictFunction = std::function<Eigen::VectorXd(const Eigen::MatrixXd&)>;

struct FeatureImportanceOptions {
    std::string corr_method = "spearman";  // "pearson", "kendall" or "spearman"
    int target_class_index = 1;            // column kept of a multi-column prediction
    bool verbose = false;                  // print the correlation tolerance used
};

struct ImportanceFitOptions {
    bool perm_optimal = true;
    bool prescreen = false;
};

struct DirectImportanceOptions {
    std::string metric = "mae";
    bool normalize = true;
    bool return_local = true;
    double tol = 1e-16;
};

struct SystemicImportanceOptions {
    std::string metric = "mae";
    double corr_quantile = 0.95;
    std::optional<double> tau{};
    bool normalize = true;
    bool plot_heatmap = false;
    std::optional<std::string> filename{};
    bool return_local = true;
    double tol = 1e-16;
};

struct ImportanceDictOptions {
    std::string metric = "mae";
    bool normalize = true;
    bool systemic = false;
};

class FeatureImportance {
public:
    explicit FeatureImportance(const FeatureImportanceOptions& options = {});

    FeatureImportance& fit(const PredictFunction& predict_fn, const Table& X, const Eigen::VectorXd& y,
                           const ImportanceFitOptions& options = {});
    Eigen::VectorXd direct_importance(const DirectImportanceOptions& options = {});
    Eigen::VectorXd systemic_importance(const SystemicImportanceOptions& options = {});
    ValueDict get_importance_dict(const ImportanceDictOptions& options = {});

    std::string corr_method{};
    int target_class_index{};
    bool verbose{};
    int seed = 123;
    std::optional<double> corr_tol_ = 0.0;
};

}  // namespace korva_free

#pragma once
// Options of `KORVARegressor`'s constructor and public operations, in the order callers know them,
// each with its default. Fill them with designated initialisers:
//   KORVARegressor model({.max_depth = 3, .CV = "standard"});
//   model.fit(X, y, {.catvar = std::vector<int>{2}, .y_LB = 0.0});
#include <Eigen/Core>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free {

struct Node;

// Candidate truncation constants: the text "auto", one number, or a list of numbers.
using TruncList = std::variant<std::string, Number, std::vector<Number>>;

struct KORVAOptions {
    int min_samples_split = 6;           // a node is split only when it has more rows than this
    std::optional<int> max_depth{};        // None: depth chosen by cross-validation (2 without it)
    double stoppingR2 = 0.95;            // a node whose R² reaches this is not split
    std::string model_in_leaves = "sarvo";  // "sarvo": relaxed lasso; anything else: adaptive net
    double l1_ratio = 0.99;              // L1 share of the elastic-net penalty of the leaf models
    bool relax = true;                   // relaxed lasso in the Sarvo leaf models
    int min_samples_trunc = 20;          // leaves with fewer rows get no truncation search
    TruncList trunc_list = std::string("auto");  // candidate truncation constants
    AutoOr<bool> truncGlobal{};            // also clip to the training target range ('auto': false)
    AutoOr<Number> psi{};                  // leaf-mean blending above this F-test p-value ('auto': 1)
    std::string scaling = "robs";        // "RobS", "StdS", "MinMaxS" or "none", any case
    std::string NA_method = "median";    // statistic that fills missing values
    int n_alphas = 50;                   // penalty-path length of the leaf models
    int n_foldsEN = 5;                   // folds of the leaf models' own cross-validation
    Number seEN = 1;                     // standard-error multiplier of the leaf models
    AutoOr<Number> EN_tol{};               // solver tolerance when a real; 'auto' or an integer: by node depth
    bool MDL_leaves = true;              // description-length pruning of leaf coefficients
    TextOrNumber gamma = std::string("cv");  // adaptive-net exponent: "cv" or a number
    std::string CV = "Pro";              // depth selection: "Pro", "standard" or "none", any case
    AutoOr<int> n_folds{};                 // folds of the depth selection
    Number seDepth = 0.5;                // standard-error multiplier of the depth choice
    AutoOr<std::vector<int>> depth_list{}; // candidate depths
    bool TS = false;                     // time-series mode
    int verboseCV = 1;                   // 0 silent … 3 per-depth details
};

struct FitOptions {
    std::optional<std::vector<int>> catvar{};  // zero-based positions of categorical predictors
    double y_LB = -std::numeric_limits<double>::infinity();  // lower bound of every prediction
    double y_UB = std::numeric_limits<double>::infinity();   // upper bound of every prediction
    bool check_data = true;              // duplicate, text, missing-target and constant-column checks
};

struct PredictOptions {
    bool OOD_info = false;               // missing-value count, progress, per-node notes, out-of-range shares
    int B = 50;                          // accepted for the out-of-distribution estimate; not read
    bool verbose = false;                // caution lines for missing values; indices of such rows
    bool truncation = true;              // clip predictions to the learned bounds
};

struct PrintModelOptions {
    const Node* tree = nullptr;          // node to start at; nullptr: the root
    std::string indent = "    ";         // indentation of one level
    AutoOr<bool> coeffs{};                 // leaf lines show coefficients (true) or the mean (false)
    bool enc_table = true;               // print the categorical encoding table
    int rnd = 2;                         // decimal places
};

struct ShowLeafCoefficientsOptions {
    Value leaves = "all";                // "all", one node id, or a list of node ids
    bool enc_table = true;
    int rnd = 2;
};

struct PlotTreeOptions {
    std::optional<std::string> filename{}; // file name; none: today's date
    bool indiv = false;                  // mark the path of the profile being explained
    int n_coefs_to_display = 2;
    int rnd = 1;
};

struct ExplainOptions {
    std::string aim = "auto";            // "auto", "increase" or "decrease", any case
    std::string mode = "report";         // "summary", "report" or "detailed", any case
    double prop_explained = 0.9;
    Number min_diff = 0;                 // an integer or a real: the report writes it as given (2, 0.5)
    std::optional<double> pred{};
    std::optional<double> actual{};
    std::optional<std::string> filename{};
    int rnd = 2;
};

struct CompareOptions {
    std::string mode = "report";         // "summary", "report" or "detailed", any case
    double prop_explained = 1.0;         // share of a total the lists of differences and effects cover
    std::optional<std::string> filename{}; // chart file names end in it; none: today's date
    int rnd = 2;                         // decimal places of printed numbers
};

// Rows to score importance on: a matrix, or a table whose columns are the model's predictors in
// training order (matched by position; categorical columns as raw categories); and their target.
using ImportanceRows = std::variant<Eigen::MatrixXd, Table>;
using ImportanceTarget = std::variant<Eigen::VectorXd, Series>;

// One profile of `compare`, in training column order: a one-row (or one-column) table, a series, a
// vector, a matrix of any shape (read row by row), or a list of values (numbers, category texts and
// None or NaN for missing).
using ProfileInput = std::variant<Table, Series, Eigen::VectorXd, Eigen::MatrixXd, ValueList>;

struct ImportanceOptions {
    std::string kind = "direct";         // "direct", "systemic" or "model_class" (exact spelling)
    std::optional<ImportanceRows> X{};     // rows to score on, with y; none: the training rows
    std::optional<ImportanceTarget> y{};
    std::string metric = "mae";          // "mae", "mse" or "rmse", any case (direct and systemic)
    bool show_direction = false;         // signed scores and the direction of each effect
    bool perm_optimal = true;            // rank-cyclic permutation; false: rotation by half the rows
    bool prescreen = false;              // score only predictors that move some prediction
    double corr_quantile = 0.95;         // quantile of the null correlations taken as τ (systemic)
    bool corAnalysis = false;            // correlation analysis against the target after the scores
    bool plot = true;                    // the bar chart (and the systemic heat map)
    Value ALE_plot = "auto";             // "auto", a list of predictor positions, or anything else for none
    std::optional<std::string> filename{};  // chart file names after their prefix; none: today's date
    int rnd = 2;                         // decimals of the returned table
};

struct VarImpMargOptions {
    bool plot = true;
    int rnd = 2;
};

}  // namespace korva_free

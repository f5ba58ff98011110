#pragma once
// The model: a regression tree whose terminal nodes hold sparse, regularised linear models, with
// predictions clipped to bounds learned per leaf. Construction stores the configuration only; `fit`
// fills the fitted state, which stays readable (and, for settings, assignable) by callers.
#include <Eigen/Core>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/node.hpp"
#include "korva_free/table.hpp"
#include "korva_free/target_encoder.hpp"
#include "korva_free/value.hpp"

namespace korva_free {

// The configuration as the model stores it, in constructor order (text options lower-cased where the
// constructor lower-cases them, 'auto' settled where it settles it).
struct KORVASettings {
    int min_samples_split{};
    std::optional<int> max_depth{};
    double stoppingR2{};
    std::string model_in_leaves{};  // lower-cased
    double l1_ratio{};
    bool relax{};
    int min_samples_trunc{};
    TruncList trunc_list{};
    bool truncGlobal{};
    Number psi{};
    std::string scaling{};  // lower-cased
    std::string NA_method{};
    int n_alphas{};
    int n_foldsEN{};
    Number seEN{};
    AutoOr<double> EN_tol{};
    bool MDL_leaves{};
    TextOrNumber gamma{};
    std::string CV{};  // lower-cased
    AutoOr<int> n_folds{};
    Number seDepth{};
    AutoOr<std::vector<int>> depth_list{};
    bool TS{};
    int verboseCV{};
};

// Everything else the model owns: the initial state and the fitted state that `fit` and the depth
// selection write.
struct KORVAState {
    // --- initial state ---
    int seed = 123;
    std::unique_ptr<Node> root;
    std::optional<double> YLB_root;
    std::optional<double> YUB_root;
    std::optional<std::vector<std::string>> colnamesX;
    std::optional<std::string> nameY;
    std::optional<Eigen::VectorXd> stat_vals;
    std::optional<std::vector<int>> catvar;
    std::map<int, ValueDict> summary;
    Number trunc = 3;
    std::optional<double> R2_CV_Avg;
    std::string version = "3.1.3";
    bool n_cal_warned = false;
    bool radius_message_shown = false;

    // --- fitted state read by data preparation ---
    std::vector<int> non_categ_cols;                       // ascending non-categorical positions
    std::optional<Table> df_NAs;                           // missing counts per predictor, or none
    std::optional<TargetEncoderWrapper> fitted_encoder;    // only with categorical predictors
    std::optional<Table> df_Leaf_X_train_original_Y_Yhat;  // training rows with leaf ids and fits
};

class KORVARegressor : public KORVASettings, public KORVAState {
public:
    // Presents one model as an ordinary regressor (an object with `predict`) to the
    // accumulated-local-effects plotter. It refers back to the model that owns it.
    class KorvaRegressorWrapper {
    public:
        explicit KorvaRegressorWrapper(KORVARegressor* outer) : outer_korva_instance(outer) {}
        // The model's batch prediction of encoded rows, truncation on.
        Eigen::VectorXd predict(const Table& X_df) const;
        KORVARegressor* outer_korva_instance;
    };

    explicit KORVARegressor(const KORVAOptions& options = {});
    virtual ~KORVARegressor();
    KORVARegressor(KORVARegressor&& other) noexcept;
    KORVARegressor& operator=(KORVARegressor&& other) noexcept;
    KORVARegressor(const KORVARegressor&) = delete;
    KORVARegressor& operator=(const KORVARegressor&) = delete;

    // Class name, "(", name=value of the 24 settings as they stand now, ")".
    std::string repr() const;

    // --- public operations ---
    void fit(const Table& X, const Series& Y, const FitOptions& options = {});
    void fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& Y, const FitOptions& options = {});
    Eigen::VectorXd predict(const Table& X, const PredictOptions& options = {});
    Eigen::VectorXd predict(const Eigen::MatrixXd& X, const PredictOptions& options = {});
    void print_model(const PrintModelOptions& options = {}) const;
    void show_leaf_coefficients(const ShowLeafCoefficientsOptions& options = {}) const;
    void plot_tree(const PlotTreeOptions& options = {});
    void explain(const Table& x_original, const ExplainOptions& options = {});
    void compare(const Table& x1, const Table& x2, const CompareOptions& options = {});
    Table importance(const ImportanceOptions& options = {});
    Table varImpMarg(const VarImpMargOptions& options = {});
    // Thins a leaf model by backward elimination while the description length does not grow.
    MDLPruningResult MDL_coef_pruning(const MDLPruningInput& input) const;

    // --- internal operations that other parts of the library call ---
    // Data preparation: one imputation statistic per non-categorical column ("median", "mean",
    // "mode", "sd", "min", "max", any case), missing-value filling from `stat_vals`, the encoded
    // training predictors with up to two encoded queries.
    Eigen::VectorXd get_col_stat(const Eigen::MatrixXd& X, std::string_view stat = "median") const;
    Eigen::MatrixXd fill_NAs(const Eigen::MatrixXd& X) const;
    Eigen::VectorXd fill_NAs(const Eigen::VectorXd& row) const;
    Eigen::MatrixXd fill_NAs(const Table& X) const;
    EncodedTrainingData get_X_encoded(const std::optional<Table>& x_original = std::nullopt,
                                      const std::optional<Table>& x2_original = std::nullopt) const;
    // Scaling: a scaler of the kind `scaling` names (none for "none"), and coefficients fitted on
    // scaled columns mapped back to the data's units, intercept first.
    std::optional<Scaler> scale_X(const Eigen::MatrixXd& X) const;
    Eigen::VectorXd unscale_betas(double intercept, const Eigen::VectorXd& coefs, Eigen::Index p,
                                  const std::optional<Scaler>& scaler,
                                  const std::optional<std::vector<int>>& non_constant_ix = std::nullopt) const;
    // Shared routines: significant-digit rounding, a copy of a name list, the non-constant columns,
    // the residual sum of squares and the report number text.
    static double precision_round(double number, int digits = 3);
    static std::vector<std::string> get_names(const std::vector<std::string>& names);
    static std::vector<Eigen::Index> non_constant_cols(const Eigen::MatrixXd& X);
    static double SSE(const Eigen::VectorXd& y, const Eigen::VectorXd& y_hat);
    static std::string smart_round_str(const Value& x, const SmartRoundOptions& options = {});

    // Batch prediction of encoded rows in training column order (missing values allowed).
    Eigen::VectorXd predict2(const Table& X, bool truncation = true) const;
    Eigen::VectorXd predict2(const Eigen::MatrixXd& X, bool truncation = true) const;

    // Refers back to this model; rebound when the model moves.
    KorvaRegressorWrapper ale_wrapper{this};

protected:
    // The name the text form starts with.
    virtual const char* class_name() const { return "KORVARegressor"; }
};

// Deprecated alias of `KORVARegressor`: warns at every construction, then behaves exactly as it.
class KORVA : public KORVARegressor {
public:
    explicit KORVA(const KORVAOptions& options = {});

protected:
    const char* class_name() const override { return "KORVA"; }
};

std::ostream& operator<<(std::ostream& os, const KORVARegressor& model);

}  // namespace korva_free

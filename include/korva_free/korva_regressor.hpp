#pragma once
// The model: a regression tree whose terminal nodes hold sparse, regularised linear models, with
// predictions clipped to bounds learned per leaf. Construction stores the configuration only; `fit`
// fills the fitted state, which stays readable (and, for settings, assignable) by callers. Settings
// assigned after a fit configure the next fit: prediction and the reports keep reading the settings
// that fit settled. A fit that fails leaves its attributes for inspection but the model unfitted: every
// operation that needs a fitted model then raises the not-fitted AttributeError until a fit succeeds.
// A model that was moved from is an unfitted model with the default configuration.
#include <Eigen/Core>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/mdl_pruning.hpp"
#include "korva_free/node.hpp"
#include "korva_free/table.hpp"

namespace korva_free {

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
    // Both leave `other` as a newly constructed model with every default.
    KORVARegressor(KORVARegressor&& other) noexcept;
    KORVARegressor& operator=(KORVARegressor&& other) noexcept;
    KORVARegressor(const KORVARegressor&) = delete;
    KORVARegressor& operator=(const KORVARegressor&) = delete;

    // Class name, "(", name=value of the 24 settings as they stand now, ")".
    std::string repr() const;

    // --- public operations ---
    void fit(const Table& X, const Series& Y, const FitOptions& options = {});
    void fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& Y, const FitOptions& options = {});
    // Predictions of new rows in training column order (raw categories): one per row of a table or
    // matrix, which also replaces OOD_prob_vector when the tree predicts; a row or a single value (of
    // a one-predictor model) gives one double. A sample whose walk down the tree or leaf evaluation
    // fails gives NaN, while the depth-0 root model lets its errors reach the caller. ValueError when
    // the rows do not have the training predictor count, AttributeError before fit.
    Eigen::VectorXd predict(const Table& X, const PredictOptions& options = {});
    Eigen::VectorXd predict(const Eigen::MatrixXd& X, const PredictOptions& options = {});
    double predict(const Eigen::VectorXd& x, const PredictOptions& options = {});
    double predict(const Series& x, const PredictOptions& options = {});
    double predict(double x, const PredictOptions& options = {});
    // Any other Eigen expression: a vector (either orientation) as one row, anything else as a matrix.
    template <class Derived>
        requires(!std::is_same_v<Derived, Eigen::MatrixXd> && !std::is_same_v<Derived, Eigen::VectorXd>)
    auto predict(const Eigen::MatrixBase<Derived>& X, const PredictOptions& options = {}) {
        if constexpr (Derived::RowsAtCompileTime == 1)
            return predict(Eigen::VectorXd(X.transpose()), options);
        else if constexpr (Derived::ColsAtCompileTime == 1)
            return predict(Eigen::VectorXd(X), options);
        else
            return predict(Eigen::MatrixXd(X), options);
    }
    void print_model(const PrintModelOptions& options = {}) const;
    void show_leaf_coefficients(const ShowLeafCoefficientsOptions& options = {}) const;
    // Writes the tree diagram as a PNG file and shows it; in a notebook (whole tree) returns the PNG
    // bytes for the host to show inline instead.
    std::optional<std::vector<std::uint8_t>> plot_tree(const PlotTreeOptions& options = {});
    // A report on the prediction for one profile (a one-row table, a series or a vector of numbers, in
    // training column order); keeps the table of Shapley values it makes in SHAP_table.
    void explain(const Table& x_original, const ExplainOptions& options = {});
    void explain(const Series& x_original, const ExplainOptions& options = {});
    void explain(const Eigen::VectorXd& x_original, const ExplainOptions& options = {});
    // A report contrasting two profiles: their similarity, feature differences, the prediction
    // difference and its drivers, each profile's own drivers and, in detailed mode, their paths,
    // leaf models and further charts.
    void compare(const ProfileInput& x1, const ProfileInput& x2, const CompareOptions& options = {});
    Table importance(const ImportanceOptions& options = {});
    Table varImpMarg(const VarImpMargOptions& options = {});
    // Raw permutation importance of column v: with MSPE_v the mean squared error (sum over n) of the
    // model's predictions of X_data (rows as predict takes them) whose column v holds a uniform shuffle
    // of X_v_original, drawn from an unseeded process-wide generator, MSPE_v / MSPE − 1, or 0 when that
    // is negative (NaN stays NaN). Column v of X_data is set back from X_v_original, also when
    // prediction throws; the model is left as it is. ValueError when v is out of range, the lengths
    // disagree with X_data, or MSPE (the unshuffled rows' error) is not a positive finite number.
    double get_Perm_raw_imp(Eigen::Index v, Eigen::Index n, Eigen::MatrixXd& X_data, const Eigen::VectorXd& X_v_original,
                            const Eigen::VectorXd& y_data, double MSPE) const;
    // Thins a leaf model by backward elimination while the description length does not grow.
    MDLPruningResult MDL_coef_pruning(const MDLPruningInput& input) const;

    // Refers back to this model; rebound when the model moves.
    KorvaRegressorWrapper ale_wrapper{this};

protected:
    // The name the text form starts with.
    virtual const char* class_name() const { return "KORVARegressor"; }

private:
    // Every fit starts from the caller's configuration, not from what an earlier fit settled.
    KORVASettings begin_fit();
    // Stores a fit's settled settings and state, then rethrows the failure that ended it, if any.
    void end_fit(KORVASettings settings, KORVAState state, std::exception_ptr error);
    // A newly constructed model with every default, as a move leaves its source.
    void reset_to_defaults() noexcept;

    // AttributeError "This KORVARegressor instance is not fitted yet. …" when the last fit failed;
    // AttributeError naming catvar when it was assigned since a successful fit, since the encoder and
    // the tree were built for the categorical columns that fit settled. A model that `fit` never
    // filled is left to the operation, which refuses it when a field it needs is absent.
    void require_fitted() const;
    // What prediction and the reports read: after a successful fit the settings it settled; on a model
    // that `fit` never filled (one assembled attribute by attribute) the settings as they stand.
    const KORVASettings& fitted_settings() const;

    enum class FitState { never, fitted, failed };

    KORVASettings configured_;  // the constructor's settings with the caller's later assignments
    KORVASettings settled_;     // the settings as the last fit left them
    FitState fit_state_ = FitState::never;           // how the last fit ended
    std::optional<std::vector<int>> fitted_catvar_;  // catvar as the last successful fit settled it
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

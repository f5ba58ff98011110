/*
 * Turns the checked training table into the numeric matrices that the root model and tree growth
 * work on. Categorical columns are encoded and the target is appended to give the working matrix,
 * which keeps its missing values. A filled copy of the predictors then serves to find constant
 * columns, detect imbalanced categories and fit the scaler. What is learned on the way goes to the
 * state, and the scaling option may be rewritten, so settings and state must be passed on to the
 * later steps together. Findings are printed as they arise.
 */
#include "training/root_preparation.hpp"

#include <algorithm>
#include <ostream>

#include "korva_free/target_encoder.hpp"
#include "korva_free/value.hpp"
#include "model/imputation.hpp"
#include "model/option_kinds.hpp"
#include "model/scaling.hpp"
#include "model/shared_routines.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/stats/quantiles.hpp"
#include "platform/table/numeric_coercion.hpp"

namespace korva_free::training {
namespace {

bool contains(const std::vector<int>& positions, int j) {
    return std::find(positions.begin(), positions.end(), j) != positions.end();
}

// Every line break is followed by two spaces, a final one included: "a\nb" becomes "  a\n  b".
std::string indented(const std::string& text) {
    std::string out = "  ";
    for (const char c : text) {
        out += c;
        if (c == '\n') out += "  ";
    }
    return out;
}

std::vector<std::string> names_at(const std::vector<std::string>& names, const std::vector<int>& positions) {
    std::vector<std::string> out;
    for (const int j : positions) out.push_back(names[static_cast<std::size_t>(j)]);
    return out;
}

// The encoded predictors: categorical columns through the fitted encoder, every other cell as a number.
Eigen::MatrixXd encoded_predictors(const Table& X, const std::optional<TargetEncoderWrapper>& encoder) {
    if (encoder) return encoder->transform(X).to_matrix();
    return table::table_numbers(X, table::Coercion::strict);
}

// The target goes in the last column; code that takes the predictors back out relies on this by
// dropping that column.
Eigen::MatrixXd with_target(const Eigen::MatrixXd& X, const Eigen::VectorXd& Y) {
    Eigen::MatrixXd out(X.rows(), X.cols() + 1);
    out << X, Y;
    return out;
}

// Over 75% of a categorical column's rows share one category when its quartiles coincide.
std::vector<int> imbalanced_categories(const Eigen::MatrixXd& X_noNAs_LM, const std::vector<int>& catvar) {
    std::vector<int> out;
    for (const int idx : catvar) {
        const auto column = X_noNAs_LM.col(idx);
        // The quartiles are those of the encoded numbers. A column 1, 1, 1, 1, 5 has both
        // quartiles at 1, so the range is 0 and the column is listed.
        const double IQR = stats::nanpercentile(column, 75) - stats::nanpercentile(column, 25);
        if (IQR == 0) out.push_back(idx);
    }
    return out;
}

}  // namespace

// The detail shrinks as the count grows: up to 5 columns are listed by name, 6 to 10 by position,
// and from 11 on only the count is given. Both arguments must describe the same columns.
std::string categorical_report(const std::vector<std::string>& cat_cols, const std::vector<int>& catvar) {
    const std::size_t num_categ = cat_cols.size();
    if (num_categ < 6) {
        std::string out = "  - Categorical features:\n";
        for (const std::string& name : cat_cols) out += "    - " + name + "\n";
        return out;
    }
    if (num_categ < 11) return "  - Categorical features at indices: " + Value(catvar).repr() + "\n";
    return "  - Number of categorical features: " + std::to_string(num_categ) + "\n";
}

Table missing_value_table(const std::vector<std::string>& colnamesX, const Eigen::VectorXd& NAs_by_feat, int n) {
    std::vector<std::int64_t> counts;
    std::vector<double> percents;
    std::vector<RowLabel> index;
    for (Eigen::Index j = 0; j < NAs_by_feat.size(); ++j) {
        counts.push_back(static_cast<std::int64_t>(NAs_by_feat[j]));
        // The share is per column, over the rows: 3 missing values in 40 rows give 7.5.
        percents.push_back(pyfmt::numpy_round(NAs_by_feat[j] / n * 100, 2));
        index.emplace_back(colnamesX[static_cast<std::size_t>(j)]);
    }
    return Table({Column::integer("# missing", std::move(counts)), Column::real("% missing", std::move(percents))},
                 std::move(index));
}

// Each column with a missing value sets one of two flags, so a table with gaps in both kinds of
// column prints both notes. Without categorical positions, all columns count as numeric.
std::string missing_value_report(const Table& df_NAs, const TrainingPlan& plan, int n, int p,
                                 const std::optional<std::vector<int>>& catvar, const std::string& NA_method) {
    bool missing_cat = false;
    bool missing_num = false;
    for (Eigen::Index j = 0; j < plan.NAs_by_feat.size(); ++j) {
        if (plan.NAs_by_feat[j] <= 0) continue;
        const bool categorical = catvar && contains(*catvar, static_cast<int>(j));
        (categorical ? missing_cat : missing_num) = true;
    }
    // The share here is over all predictor cells: 12 missing values with n = 40 and p = 5 give 12
    // / 200, or 6%. Converting n before multiplying keeps a large n times p from overflowing int.
    const double share = pyfmt::numpy_round(plan.NAs / (static_cast<double>(n) * p) * 100, 2);
    std::string out = "  Caution: " + std::to_string(static_cast<long long>(plan.NAs)) + " missing values (" +
                      pyfmt::repr(share) + "%) found. Missing values by feature:\n";
    out += indented(df_NAs.to_string()) + "\n";
    out += "\n  Note: missing values are preserved during split search to learn from missingness itself.\n";
    if (missing_cat) out += "  - If categorical, they are treated as a separate category.\n";
    if (missing_num) out += "  - If numeric, they are " + NA_method + "-imputed in the leaves.\n";
    return out;
}

// Works on a copy, so the working matrix keeps its missing values for the split search. Whether
// and how to fill is read from `df_NAs` and `stat_vals`, so both must be settled on the state
// before the call.
Eigen::MatrixXd root_predictors_filled(const KORVAState& state, const RootData& root) {
    Eigen::MatrixXd X = root.dataset.leftCols(root.dataset.cols() - 1);
    model::fill_NAs_in_place(X, state.catvar, state.non_categ_cols, state.df_NAs.has_value(), state.stat_vals);
    return X;
}

// The order of the steps matters: the missing-value table and the encoder come first, then the
// working matrix, the fill values taken from it, the filled copy, and last the scaler fitted on
// that copy.
RootData prepare_root_data(KORVASettings& settings, KORVAState& state, const TrainingData& data,
                           const TrainingPlan& plan, std::ostream& out) {
    const int n = data.n;
    const int p = data.p;
    const std::vector<std::string>& colnamesX = *state.colnamesX;
    std::vector<std::string> cat_cols;
    if (data.catvar) {
        cat_cols = names_at(colnamesX, *data.catvar);
        out << categorical_report(cat_cols, *data.catvar);
    }
    if (plan.NAs > 0) {
        Table df_NAs = missing_value_table(colnamesX, plan.NAs_by_feat, n);
        out << missing_value_report(df_NAs, plan, n, p, data.catvar, settings.NA_method);
        // Beyond being a report, the presence of this table is what later tells the filling step
        // that the training data had missing values. It is moved only after the report has read
        // it.
        state.df_NAs = std::move(df_NAs);
    } else {
        out << "  - Number of missing values: 0\n";
    }

    // The encoder keys a missing categorical entry as the category "NaN", so those entries are encoded
    // with what training learned for them and the table itself keeps them missing.
    if (data.catvar) {
        TargetEncoderWrapper encoder(cat_cols);
        encoder.fit(data.X, data.Y_series);
        state.fitted_encoder = std::move(encoder);
    }
    RootData root;
    root.dataset = with_target(encoded_predictors(data.X, data.catvar ? state.fitted_encoder : std::nullopt), data.Y);
    // The fill values come from the encoded predictors while their gaps are still there, and the
    // target column is left out. The next line already uses them.
    if (state.df_NAs) state.stat_vals = model::get_col_stat(root.dataset.leftCols(p), data.catvar, settings.NA_method);
    const Eigen::MatrixXd X_noNAs_LM = root_predictors_filled(state, root);
    // Positions are appended below, so any left on the state by an earlier fit must go first.
    state.root_nc_ix.clear();
    for (const Eigen::Index j : model::non_constant_cols(X_noNAs_LM)) state.root_nc_ix.push_back(static_cast<int>(j));

    // This is the same condition that selects the inline root road. It overwrites the requested
    // scaling and must come before the option is read below: n = 10 with p = 9 switches to "stds".
    if (n <= p + 1) settings.scaling = "stds";
    const std::vector<int> imbalanced =
        data.catvar ? imbalanced_categories(X_noNAs_LM, *data.catvar) : std::vector<int>{};
    for (const int idx : imbalanced)
        out << "  ℹ️ High imbalance: over 75% of values in categorical variable '"
            << colnamesX[static_cast<std::size_t>(idx)] << "' (index " << idx
            << ") belong to a single category.\n";
    std::optional<ScalerKind> scaling = model::scaling_of(settings.scaling);
    // The imbalance notices above appear with any scaling, but only robust scaling is replaced,
    // since it divides by the interquartile range, which is 0 for these columns.
    if (!imbalanced.empty() && scaling == ScalerKind::robust) {
        out << "  ℹ️ Switching to standard scaling to avoid incorrect scaling caused by zero IQR fallback "
                     "in robust scaler.\n";
        // The option and the local kind change together, so the settings name the scaling that was
        // really applied.
        settings.scaling = "stds";
        scaling = ScalerKind::standard;
    }

    // The scaler is fitted on filled predictors. When there is none, the filled matrix itself is
    // stored as the scaled one, so the root fits can read `X_root_scaled` either way.
    root.scaler = model::scale_X(X_noNAs_LM, scaling);
    state.X_root_scaled = root.scaler ? root.scaler->transform(X_noNAs_LM) : X_noNAs_LM;
    state.scaler_root = root.scaler;
    return root;
}

}  // namespace korva_free::training

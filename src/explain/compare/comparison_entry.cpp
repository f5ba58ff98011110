/*
 * Turns two profiles of any accepted shape into the checked inputs that the other sections of a
 * comparison read. open_comparison drives the work: it flattens both profiles into raw value
 * lists, checks them, then encodes, fills and scales them, and writes the title last. The raw
 * lists are kept beside the encoded vectors because the table and the sentences show raw values,
 * while the model calls take encoded ones. The result holds a pointer to the caller's stream, so
 * that stream must outlive it.
 */
#include "explain/compare/comparison_entry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "explain/explanation_entry.hpp"
#include "explain/profile.hpp"
#include "explain/profile_checks.hpp"
#include "korva_free/errors.hpp"
#include "model/encoding.hpp"
#include "model/imputation.hpp"
#include "model/predictor_names.hpp"
#include "platform/table/python_float.hpp"
#include "prediction/fitted_state.hpp"

namespace korva_free::explain {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool reals_only(const ValueList& values) {
    return std::all_of(values.begin(), values.end(), [](const Value& v) { return v.is_real(); });
}

bool numbers_only(const ValueList& values) {
    return std::all_of(values.begin(), values.end(), [](const Value& v) { return v.is_number(); });
}

// numpy's array of numbers: one real makes every number real.
ValueList promoted(ValueList values) {
    // A list with any value that is not a number comes back untouched, as does one of integers
    // only. [1, 2.5] becomes [1.0, 2.5], while [1, 2.5, "yes"] keeps its integer.
    if (!numbers_only(values) || std::none_of(values.begin(), values.end(), [](const Value& v) { return v.is_real(); }))
        return values;
    for (Value& v : values) v = Value(v.as_double());
    return values;
}

Value cell(const Column& column, std::size_t row) {
    switch (column.kind()) {
        case Column::Kind::Integer:
            return Value(static_cast<long long>(column.integers()[row]));
        case Column::Kind::Real:
            return Value(column.reals()[row]);
        case Column::Kind::Text:
            break;
    }
    // A text column can mix numbers and strings, so each cell decides its own kind. A cell that
    // holds neither becomes NaN and so counts as missing from here on.
    const TextCell& c = column.cells()[row];
    if (const auto* number = std::get_if<double>(&c)) return Value(*number);
    if (const auto* text = std::get_if<std::string>(&c)) return Value(*text);
    return Value(kNaN);
}

ValueList table_values(const Table& x) {
    ValueList values;
    // Rows are the outer loop, so a table of two rows and three columns gives six values. Such a
    // profile is not rejected here but left to the feature count check in open_comparison.
    for (std::size_t i = 0; i < x.n_rows(); ++i)
        for (const Column& column : x.columns()) values.push_back(cell(column, i));
    return promoted(std::move(values));
}

ValueList series_values(const Series& x) {
    ValueList values;
    for (std::size_t i = 0; i < x.size(); ++i) values.push_back(cell(x.values(), i));
    return promoted(std::move(values));
}

ValueList matrix_values(const Eigen::MatrixXd& x) {
    ValueList values;
    // Walks row by row, so a matrix yields its values in the same order as a table of the same
    // shape.
    for (Eigen::Index i = 0; i < x.rows(); ++i)
        for (Eigen::Index j = 0; j < x.cols(); ++j) values.emplace_back(x(i, j));
    return values;
}

Eigen::VectorXd encoded(const KORVAState& state, const ValueList& x_array) {
    return model::encode_query(profile_series(x_array), state.catvar, state.fitted_encoder);
}

Eigen::VectorXd filled(const KORVAState& state, const Eigen::VectorXd& x) {
    // Filling is asked for only when a NaN is present; a complete profile passes through
    // unchanged. The result can still hold NaN, which is why check_filled has to run on it.
    return x.array().isNaN().any() ? model::fill_NAs(state, x) : x;
}

// The names of the predictors where either filled profile holds a value that `bad` flags, ", "-joined.
template <class Flag>
std::string flagged_names(const ComparisonInputs& inputs, Flag bad) {
    // A predictor flagged in both profiles is named once. The loop relies on both filled vectors
    // and colnamesX having at least p entries.
    std::string names;
    for (int j = 0; j < inputs.p; ++j)
        if (bad(inputs.x1_encoded_noNAs(j)) || bad(inputs.x2_encoded_noNAs(j)))
            names += (names.empty() ? "" : ", ") + inputs.colnamesX[static_cast<std::size_t>(j)];
    return names;
}

// A missing value survives filling where the model has nothing to fill it with (it saw no missing
// value in training); with it, or with an infinite value, the similarity and the effects would be
// undefined.
void check_filled(const ComparisonInputs& inputs) {
    const std::string unfilled = flagged_names(inputs, [](double v) { return std::isnan(v); });
    if (!unfilled.empty())
        throw ValueError(
            "The profiles have missing values the model cannot fill, as it was trained without missing "
            "values: " +
            unfilled + ".");
    check_no_infinite_values({inputs.x1_encoded_noNAs, inputs.x2_encoded_noNAs}, inputs.colnamesX);
}

Eigen::VectorXd scaled(const KORVAState& state, const Eigen::VectorXd& x_noNAs) {
    // Without a root scaler the scaled form is simply the filled one, so readers of the scaled
    // vectors need no separate case.
    return state.scaler_root ? state.scaler_root->transform_row(x_noNAs) : x_noNAs;
}

void print_title(const ComparisonInputs& inputs) {
    if (inputs.summary()) {
        *inputs.out << heading_block("📋 KORVA™ Profile Comparison Executive Summary", '=');
        return;
    }
    *inputs.out << heading_block(
        std::string("🗂 KORVA™ ") + (inputs.detailed() ? "In-Depth " : "") + "Profile Comparison Report", '=');
}

}  // namespace

bool ComparisonInputs::is_categorical(std::size_t j) const {
    return model::is_categorical(static_cast<int>(j), catvar);
}

ValueList flattened_profile(const ProfileInput& x) {
    return std::visit(
        [](const auto& profile) -> ValueList {
            using T = std::decay_t<decltype(profile)>;
            // The branch is picked at compile time from the alternative's type. The last one takes
            // whatever is not named above, so a new ProfileInput alternative needs its own branch
            // unless it can be passed on as a ValueList.
            if constexpr (std::is_same_v<T, Table>)
                return table_values(profile);
            else if constexpr (std::is_same_v<T, Series>)
                return series_values(profile);
            else if constexpr (std::is_same_v<T, Eigen::VectorXd>)
                return flatten_profile(profile);
            else if constexpr (std::is_same_v<T, Eigen::MatrixXd>)
                return matrix_values(profile);
            else
                return promoted(profile);
        },
        x);
}

ValueList normalised_numbers(const ValueList& x_array, const std::vector<int>& catvar) {
    // An empty list also leaves here, as it holds nothing but reals in the sense of all_of.
    if (reals_only(x_array)) return x_array;
    ValueList out = x_array;
    for (std::size_t j = 0; j < out.size(); ++j) {
        if (std::find(catvar.begin(), catvar.end(), static_cast<int>(j)) != catvar.end()) continue;
        const double v = profile_number(out[j]);
        // The bound keeps the cast inside the range of long long, which ends near 9.22e18. The
        // text "3.0" becomes the integer 3 and "2.5" the real 2.5; NaN and infinity fail isfinite
        // and stay real.
        if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9.2e18)
            out[j] = Value(static_cast<long long>(v));
        else
            out[j] = Value(v);
    }
    return out;
}

double profile_number(const Value& v) {
    if (v.is_number()) return v.as_double();
    if (v.is_text()) {
        // An empty optional means the text is not a number, which must end in the error and not in
        // NaN: a typing mistake would otherwise pass for a missing value.
        if (const std::optional<double> parsed = table::parse_python_float(v.as_text())) return *parsed;
        throw ValueError("could not convert string to float: " + v.repr());
    }
    return kNaN;
}

bool identical_profiles(const ValueList& x1, const ValueList& x2) {
    if (x1.size() != x2.size()) return false;
    // [1, NaN] compared with itself is not identical, so open_comparison goes on with it. Integer
    // and real forms of one number count as equal, and two empty lists are identical.
    for (std::size_t j = 0; j < x1.size(); ++j)
        if (is_missing(x1[j]) || is_missing(x2[j]) || !(x1[j] == x2[j])) return false;
    return true;
}

ComparisonInputs open_comparison(const KORVASettings& settings, const KORVAState& state, const ProfileInput& x1,
                                 const ProfileInput& x2, const CompareOptions& options, std::ostream& out) {
    ComparisonInputs inputs;
    inputs.out = &out;
    inputs.mode = checked_mode(options.mode);
    prediction::start_node(state);
    if (!state.colnamesX) throw AttributeError("colnamesX is not set: the model has not been fitted");
    model::check_predictor_names(state);
    inputs.prop_explained = options.prop_explained;
    inputs.filename = options.filename;
    inputs.rnd = options.rnd;
    inputs.colnamesX = *state.colnamesX;
    inputs.p = state.p_root;
    inputs.catvar = state.catvar;
    // catvar holds column positions; at() throws std::out_of_range for a position that has no
    // name.
    if (inputs.catvar)
        for (int j : *inputs.catvar) inputs.cat_cols.push_back(inputs.colnamesX.at(static_cast<std::size_t>(j)));

    inputs.x1_array = flattened_profile(x1);
    inputs.x2_array = flattened_profile(x2);
    // The lengths are checked before the profiles are compared, so two equal profiles of the wrong
    // length are reported for their length and not as identical.
    prediction::check_feature_count(state, static_cast<Eigen::Index>(inputs.x1_array.size()));
    prediction::check_feature_count(state, static_cast<Eigen::Index>(inputs.x2_array.size()));
    if (identical_profiles(inputs.x1_array, inputs.x2_array))
        throw ValueError("The two profiles supplied are identical.");

    model::EncodedTrainingData training = model::get_X_encoded(state);
    inputs.X_encoded = training.X_encoded.to_matrix();
    inputs.X_train_copy = std::move(training.X_train_copy);
    inputs.x1_encoded = encoded(state, inputs.x1_array);
    inputs.x2_encoded = encoded(state, inputs.x2_array);
    // Without categorical predictors the lists stay as flattening left them. With them, a text at
    // a numeric position that does not read as a number throws from profile_number, still before
    // anything is printed.
    if (inputs.catvar) {
        // After the encoding, which has read the values as they were given.
        inputs.x1_array = normalised_numbers(inputs.x1_array, *inputs.catvar);
        inputs.x2_array = normalised_numbers(inputs.x2_array, *inputs.catvar);
    }

    // The training matrix is filled by the same rule as the profiles, and X_encoded keeps its NaNs
    // for the code that needs to see them.
    inputs.X_encoded_noNAs =
        inputs.X_encoded.array().isNaN().any() ? model::fill_NAs(state, inputs.X_encoded) : inputs.X_encoded;
    inputs.x1_encoded_noNAs = filled(state, inputs.x1_encoded);
    inputs.x2_encoded_noNAs = filled(state, inputs.x2_encoded);
    check_filled(inputs);
    // Works on the filled matrices, so it has to follow the filling and check_filled; a NaN would
    // otherwise reach the effects.
    check_effects_finite(settings, state, inputs.X_encoded_noNAs, {inputs.x1_encoded_noNAs, inputs.x2_encoded_noNAs},
                         inputs.colnamesX, "compare");
    inputs.x1_encoded_scaled = scaled(state, inputs.x1_encoded_noNAs);
    inputs.x2_encoded_scaled = scaled(state, inputs.x2_encoded_noNAs);

    print_title(inputs);
    return inputs;
}

}  // namespace korva_free::explain

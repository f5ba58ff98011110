#pragma once
// The entry of the two-profile comparison: the mode, both profiles flattened and checked, their
// encoded, filled and scaled forms beside the training predictors, and the report title. Nothing is
// printed before every check has passed.
#include <Eigen/Core>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "explain/report_choices.hpp"
#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

// What the entry prepares once for the sections of one comparison. Position j of every profile form
// belongs to the predictor colnamesX[j].
struct ComparisonInputs {
    // --- arguments ---
    ReportMode mode = ReportMode::report;
    double prop_explained = 1.0;
    std::optional<std::string> filename{};
    int rnd = 2;

    // --- names ---
    std::vector<std::string> colnamesX;  // the predictor names in training column order
    int p = 0;
    std::vector<std::string> cat_cols;  // names of the categorical predictors, in `catvar` order
    std::optional<std::vector<int>> catvar{};

    // --- the profiles and the training predictors ---
    ValueList x1_array, x2_array;            // raw: numbers (whole ones as integers beside categories), texts
    Eigen::MatrixXd X_encoded;               // training predictors encoded, missing values kept
    Table X_train_copy;                      // training predictors as stored
    Eigen::VectorXd x1_encoded, x2_encoded;  // encoded, missing values kept
    Eigen::MatrixXd X_encoded_noNAs;         // filled from the imputation statistics
    Eigen::VectorXd x1_encoded_noNAs, x2_encoded_noNAs;
    Eigen::VectorXd x1_encoded_scaled, x2_encoded_scaled;  // filled, in the root scaler's units
    std::ostream* out = nullptr;             // where the comparison is written, as it goes

    bool summary() const { return mode == ReportMode::summary; }
    bool detailed() const { return mode == ReportMode::detailed; }
    bool is_categorical(std::size_t j) const;
};

// A profile as one raw value per predictor, read row by row: numbers keep their kind as numpy's
// array of them would (any real makes them all reals), a list or a table with texts keeps each value
// as given; NaN and None stand for missing.
ValueList flattened_profile(const ProfileInput& x);

// Whole numbers of the numeric positions as integers and their texts read as numbers, unless the
// profile holds reals only (an array of floats stays one). Categorical positions are left alone.
ValueList normalised_numbers(const ValueList& x_array, const std::vector<int>& catvar);

// A numeric position's value as a number: a text as Python's float() reads it (ValueError when it
// does not), None as missing.
double profile_number(const Value& v);

// Every position equal, a missing value equal to nothing (numbers by value, texts by characters).
bool identical_profiles(const ValueList& x1, const ValueList& x2);

// The checks and the preparation, in this order: the mode (ValueError "mode must be one of
// {'summary', 'report', 'detailed'}."), a fitted model (AttributeError), each profile's length
// (ValueError), identical profiles (ValueError "The two profiles supplied are identical."), the
// encoding, the filling (ValueError naming the predictors whose missing values cannot be filled),
// infinite values and values whose effects overflow (ValueError naming the predictors) and the
// scaling; then the title, written to `out` as the whole comparison is.
ComparisonInputs open_comparison(const KORVASettings& settings, const KORVAState& state, const ProfileInput& x1,
                                 const ProfileInput& x2, const CompareOptions& options, std::ostream& out);

}  // namespace korva_free::explain

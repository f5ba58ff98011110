#pragma once
// The entry of the single-profile explanation: the argument checks, the values every section reads
// (the profile raw and encoded, the training predictors, level words, the summary openers), the
// report header in its three modes and the resolution of the aim.
#include <Eigen/Core>
#include <algorithm>
#include <array>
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

// What the entry prepares once for the sections of one explanation.
struct ExplainContext {
    // --- arguments, settled ---
    ReportMode mode = ReportMode::report;
    Aim aim = Aim::automatic;              // increase or decrease once resolved
    double pred = 0.0;                     // the profile's prediction
    double prop_explained = 0.9;
    Number min_diff = 0;                   // kept as given: the report writes 2 as 2 and 0.5 as 0.5
    std::optional<double> actual{};
    std::optional<std::string> filename{};
    int rnd = 2;

    // --- the profile and the training data ---
    ValueList x_array;                     // the profile as given: numbers (NaN missing) and category texts
    std::vector<std::string> colnamesX;    // a fresh copy of the predictor names
    std::vector<std::string> colnamesX_noInt;  // the names, never with an intercept entry
    int p = 0;
    std::vector<std::string> cat_cols;     // names of the categorical predictors
    Eigen::MatrixXd X_encoded;             // training predictors encoded, missing values kept
    Eigen::VectorXd x_encoded;             // the profile encoded, missing values kept
    Table X_train_copy;                    // training predictors as stored
    bool NAs_present = false;              // X_encoded holds a missing value
    Eigen::MatrixXd X_encoded_noNAs;       // X_encoded filled from the imputation statistics
    Eigen::VectorXd x_encoded_noNAs;       // the profile filled whenever the model has statistics
    std::vector<std::string> adjectives;   // level word of each predictor's value
    double median_pred = 0.0;              // median fitted value of the training rows

    // --- the frame of the report ---
    // The openers of the summary paragraphs of the key factors, the closest profile, the leaf's
    // associations and the extremes, in this order.
    std::array<std::string, 4> section_intro{};
    bool skip_section1 = false;            // Shapley values out of reach: no key-factor section
    std::ostream* out = nullptr;           // where the report is written, as it goes

    bool summary() const { return mode == ReportMode::summary; }
    bool detailed() const { return mode == ReportMode::detailed; }
    bool is_categorical(const std::string& name) const {
        return std::find(cat_cols.begin(), cat_cols.end(), name) != cat_cols.end();
    }
};

// The aim its text names in any case; ValueError unless it is "auto", "increase" or "decrease".
Aim checked_aim(const std::string& aim);

// The report mode its text names in any case; ValueError unless it is "summary", "report" or
// "detailed".
ReportMode checked_mode(const std::string& mode);

// Checks the arguments (aim, mode, the profile's length, its values (none infinite, none so large
// that its effects overflow), its prediction and a supplied `pred`, in this order; nothing is printed
// before), prepares the values, prints the header and the aim lines
// and settles whether the key-factor section can run. `x_array` is the profile flattened. The report
// is written to `out`.
ExplainContext open_explanation(const KORVASettings& settings, const KORVAState& state, ValueList x_array,
                                const ExplainOptions& options, std::ostream& out);

// The line that grades how far the prediction is from the actual value: the signed percentage of
// the actual value with a marker by its size, or the difference itself when the actual value is 0.
std::string discrepancy_line(double pred, double actual, int rnd);

// "\n" + heading + "\n" + a rule of `rule` as long as the heading in code points + "\n".
std::string heading_block(const std::string& heading, char rule);

}  // namespace korva_free::explain

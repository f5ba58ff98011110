/*
 * Gets everything ready before the sections of an explanation run: it checks the arguments,
 * encodes the profile and the training predictors, and prints the header and the aim.
 * open_explanation drives this in a fixed order, filling one ExplainContext that the helpers read
 * and extend. Encoded data, level words and the median come first, then the prediction, and only
 * then is anything printed, so a profile rejected by these checks leaves no half-written report.
 * The model itself is only read.
 */
#include "explain/explanation_entry.hpp"

#include <cmath>
#include <ostream>

#include "explain/level_words.hpp"
#include "explain/profile.hpp"
#include "explain/profile_checks.hpp"
#include "explain/report_text.hpp"
#include "korva_free/errors.hpp"
#include "model/encoding.hpp"
#include "model/imputation.hpp"
#include "model/predictor_names.hpp"
#include "model/shared_routines.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/shapley/explainer.hpp"
#include "platform/stats/quantiles.hpp"
#include "platform/text/text.hpp"
#include "prediction/fitted_state.hpp"
#include "prediction/predict.hpp"

namespace korva_free::explain {
namespace {

// The model's own prediction for the profile; a supplied `pred` must equal it exactly. A profile the
// model cannot predict (NaN) has nothing to explain.
double checked_prediction(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_encoded,
                          const std::optional<double>& supplied) {
    const double pred_theory = prediction::predict_encoded(settings, state, x_encoded);
    if (std::isnan(pred_theory))
        throw ValueError("The model cannot predict this profile (its prediction is nan), so there is nothing to explain.");
    // The comparison has no tolerance: a prediction copied from a rounded printout is refused, and
    // so is a supplied NaN, which differs from every number.
    if (supplied && *supplied != pred_theory)
        throw ValueError("Prediction supplied is " + pyfmt::repr(*supplied) + " but should be " +
                         pyfmt::repr(pred_theory) + ".");
    return pred_theory;
}

const Table& training_table(const KORVAState& state) {
    if (!state.df_Leaf_X_train_original_Y_Yhat)
        throw AttributeError("df_Leaf_X_train_original_Y_Yhat is not set: the model has not been fitted");
    return *state.df_Leaf_X_train_original_Y_Yhat;
}

// The observed training targets (second-to-last column) and the fitted values (last column).
Eigen::VectorXd training_targets(const KORVAState& state) {
    const Table& t = training_table(state);
    return t.column(t.n_cols() - 2).to_vector();
}
Eigen::VectorXd training_fits(const KORVAState& state) {
    const Table& t = training_table(state);
    return t.column(t.n_cols() - 1).to_vector();
}

std::vector<std::string> level_words(const ExplainContext& c, const std::optional<std::vector<int>>& catvar) {
    std::vector<std::string> words;
    // Reads x_array up to p, so the profile's length has to be checked before this runs.
    for (int j = 0; j < c.p; ++j) {
        const Value& v = c.x_array[static_cast<std::size_t>(j)];
        // A category has no rank among the training values, so its own text serves as its word.
        if (model::is_categorical(j, catvar)) {
            words.push_back(is_missing(v) ? "missing" : v.str());
        } else if (std::isnan(c.x_encoded(j))) {
            words.push_back("missing ");
        } else {
            // A numeric predictor's encoded value is the value itself, read as a number.
            words.push_back(predictor_level_word(mid_rank_quantile(c.X_encoded_noNAs.col(j), c.x_encoded(j))));
        }
    }
    return words;
}

// The order matters: the names come before the categorical names, the encoding before the filling,
// and both before the level words, which rank the profile within the filled training columns.
void prepare(ExplainContext& c, const KORVAState& state) {
    if (!state.colnamesX) throw AttributeError("colnamesX is not set: the model has not been fitted");
    model::check_predictor_names(state);
    c.colnamesX = model::get_names(*state.colnamesX);
    c.colnamesX_noInt = *state.colnamesX;
    c.p = state.p_root;
    if (state.catvar)
        for (int j : *state.catvar) c.cat_cols.push_back(c.colnamesX_noInt.at(static_cast<std::size_t>(j)));

    model::EncodedTrainingData encoded = model::get_X_encoded(state);
    c.X_encoded = encoded.X_encoded.to_matrix();
    c.X_train_copy = std::move(encoded.X_train_copy);
    c.x_encoded = model::encode_query(profile_series(c.x_array), state.catvar, state.fitted_encoder);
    // Looks at the training matrix only. A missing value in the profile alone leaves this false
    // and is handled separately below.
    c.NAs_present = c.X_encoded.array().isNaN().any();
    // Without gaps this is a plain copy, so later sections can read the filled matrix in either
    // case.
    c.X_encoded_noNAs = c.NAs_present ? model::fill_NAs(state, c.X_encoded) : c.X_encoded;
    // Prediction fills a missing value of the profile whenever the model has statistics, so the
    // explanation does too: no contribution is then "not a number".
    c.x_encoded_noNAs = state.stat_vals ? model::fill_NAs_row(c.x_encoded, state.catvar, state.non_categ_cols, true,
                                                              state.stat_vals)
                                        : c.x_encoded;
    c.adjectives = level_words(c, state.catvar);
    c.median_pred = stats::nanmedian(training_fits(state));
}

void print_header(const ExplainContext& c, const KORVAState& state) {
    if (c.summary()) {
        *c.out << heading_block("📋 KORVA™ Prediction Executive Summary", '=');
        return;
    }
    // Summary mode has already returned, so this title and the prediction lines below belong to
    // the other two modes.
    const std::string title = std::string("🗂 KORVA™ ") + (c.detailed() ? "In-Depth " : "") + "Prediction Report";
    *c.out << heading_block(title, '=') << '\n';
    const std::string nameY = state.nameY.value_or("None");
    const Eigen::VectorXd targets = training_targets(state);
    *c.out << "📈 Predicted " << nameY << ": " << report_number(c.pred, c.rnd) << " ("
           << target_level_word(mid_rank_quantile(targets, c.pred)) << ")\n";
    if (c.actual) {
        *c.out << "✅ Actual " << nameY << ": " << report_number(*c.actual, c.rnd) << " ("
               << target_level_word(mid_rank_quantile(targets, *c.actual)) << ")\n";
        *c.out << discrepancy_line(c.pred, *c.actual, c.rnd) << '\n';
    }
}

void set_summary_openers(ExplainContext& c) {
    const bool summary = c.summary();
    c.section_intro[0] = summary ? "🔹 This prediction" : "Summary: This prediction";
    // In summary mode "It" continues the paragraph about the key factors. With too many predictors
    // for Shapley values the sentence names its subject again.
    c.section_intro[1] = !summary                      ? "Summary: Your prediction"
                         : shapley::within_budget(c.p) ? "🔹 It"
                                                       : "🔹 Your prediction";
    c.section_intro[2] = summary ? "🔹" : "Summary:";
    c.section_intro[3] = c.section_intro[2];
}

// Needs the prediction and the median fitted value in the context. Afterwards the aim is either
// increase or decrease, so later sections need no automatic case.
void resolve_aim(ExplainContext& c) {
    *c.out << '\n';
    switch (c.aim) {
        case Aim::automatic: {
            const std::string pred_text = report_number(c.pred, c.rnd);
            const std::string median_text = report_number(c.median_pred, c.rnd);
            // A tie goes to increase. The unrounded numbers are compared, so two values that print
            // alike can still lead to decrease: with two decimals, 10.001 against a median of 10
            // does.
            if (c.pred <= c.median_pred) {
                c.aim = Aim::increase;
                *c.out << "ℹ️ Aim: auto (set to 'increase', as the requested prediction (" << pred_text
                       << ") is not above the median prediction (" << median_text << ")).\n";
            } else {
                c.aim = Aim::decrease;
                *c.out << "ℹ️ Aim: auto (set to 'decrease', as the requested prediction (" << pred_text
                       << ") is above the median prediction (" << median_text << ")).\n";
            }
            break;
        }
        case Aim::increase: *c.out << "ℹ️ Aim: increase\n"; break;
        case Aim::decrease: *c.out << "ℹ️ Aim: decrease\n"; break;
    }
    *c.out << (c.summary() ? "(This parameter only affects text phrasing; all analyses remain neutral.)\n"
                              : "(This parameter only affects text phrasing and the color choice (🟢/🔴) for "
                                "positive and negative effects; all numerical and graphical analyses remain "
                                "neutral.)\n");
}

// Shapley values need 2·p + 1 evaluations within the explainer's budget; a depth-0 model explains
// through its coefficients instead and is never skipped.
void settle_shapley_feasibility(ExplainContext& c, const KORVAState& state) {
    // A tree of depth 3 with 300 predictors skips the section, while a depth-0 model with the same
    // 300 keeps it. An unset depth counts as 0.
    c.skip_section1 = !shapley::within_budget(c.p) && state.tree_depth.value_or(0) > 0;
    if (c.skip_section1 && !c.summary())
        *c.out << "\n⚠️ Number of features exceeds 250, more than what SHAP explainer can handle.\n";
}

}  // namespace

Aim checked_aim(const std::string& aim) {
    const std::string a = text::lower_case(aim);
    if (a == "auto") return Aim::automatic;
    if (a == "increase") return Aim::increase;
    if (a == "decrease") return Aim::decrease;
    throw ValueError("aim must be one of {'auto', 'increase', 'decrease'}.");
}

ReportMode checked_mode(const std::string& mode) {
    const std::string m = text::lower_case(mode);
    if (m == "summary") return ReportMode::summary;
    if (m == "report") return ReportMode::report;
    if (m == "detailed") return ReportMode::detailed;
    throw ValueError("mode must be one of {'summary', 'report', 'detailed'}.");
}

std::string discrepancy_line(double pred, double actual, int rnd) {
    // A percentage of 0 would divide by zero. Actual minus zero changes nothing, so the prediction
    // itself is the difference.
    if (actual == 0.0) return "ℹ️ Discrepancy: " + report_number(pred, rnd);
    // Dividing by the absolute value keeps the sign meaning "above" or "below" for negative
    // targets too: a prediction of -40 against an actual -50 gives 10 / 50 = +20%.
    const double delta_pct_pred = (pred - actual) / std::abs(actual) * 100.0;
    const double abs_delta = std::abs(delta_pct_pred);
    // Each limit belongs to the next marker up: exactly 10 already gets "ℹ️", 50 gets "⚠️" and 100
    // gets "🚨". The size is graded before rounding, so 9.999 keeps "✨" even if it prints as 10.
    const char* marker = abs_delta < 10.0    ? "✨ Discrepancy: "
                         : abs_delta < 50.0  ? "ℹ️ Discrepancy: "
                         : abs_delta < 100.0 ? "⚠️ Discrepancy: "
                                             : "🚨 Discrepancy: ";
    return marker + report_number(delta_pct_pred, rnd) + "%";
}

std::string heading_block(const std::string& heading, char rule) {
    // Counting bytes would make the rule too long, as an emoji such as "📋" takes four bytes in
    // UTF-8 but is one code point.
    return "\n" + heading + "\n" + std::string(text::code_point_count(heading), rule) + "\n";
}

ExplainContext open_explanation(const KORVASettings& settings, const KORVAState& state, ValueList x_array,
                                const ExplainOptions& options, std::ostream& out) {
    ExplainContext c;
    c.out = &out;
    c.aim = checked_aim(options.aim);
    c.mode = checked_mode(options.mode);
    prediction::start_node(state);
    // The length is read here because the next line moves the list away and leaves x_array
    // unusable.
    prediction::check_feature_count(state, static_cast<Eigen::Index>(x_array.size()));
    c.x_array = std::move(x_array);
    prepare(c, state);
    // Both checks read the filled profile, as the linear contributions do, whereas the prediction
    // below starts from the encoded profile with its gaps kept.
    check_no_infinite_values({c.x_encoded_noNAs}, c.colnamesX_noInt);
    check_effects_finite(settings, state, c.X_encoded_noNAs, {c.x_encoded_noNAs}, c.colnamesX_noInt, "explain");
    c.pred = checked_prediction(settings, state, c.x_encoded, options.pred);
    c.prop_explained = options.prop_explained;
    c.min_diff = options.min_diff;
    c.actual = options.actual;
    c.filename = options.filename;
    c.rnd = options.rnd;

    // From here on text is written. The header goes first because resolve_aim prints its own lines
    // under it, and the feasibility warning closes the opening.
    print_header(c, state);
    set_summary_openers(c);
    resolve_aim(c);
    settle_shapley_feasibility(c, state);
    return c;
}

}  // namespace korva_free::explain

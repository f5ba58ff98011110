/*
 * Holds the decision rules of progressive cross-validation, which work on mean errors or mean R²
 * per depth and return small result records or text. During the fold loop, high_accuracy_stop is
 * asked first; if it finds nothing, eliminate names the depth to drop and elimination_text words
 * it. After the loop, preferred_depth settles the column and choose_option the prediction variant.
 * No state is kept between calls.
 */
#include "validation/progressive_rules.hpp"

#include <cmath>
#include <limits>

#include "platform/pyfmt/pyfmt.hpp"
#include "validation/fold_score.hpp"

namespace korva_free::validation {

namespace {

// The accuracy test divides a variant's mean errors by these, so that an option passes only with a
// margin over the basic predictions.
constexpr ByVariant<double> kAccuracyPenalty = {1.0, 0.99, 0.96, 0.95};
// The option choice weighs the variants' R² by these.
constexpr ByVariant<double> kOptionPenalty = {1.0, 1.01, 1.04, 1.05};
// An error ratio below 0.01 is an R² above 0.99, so this and kTargetR2 express one threshold on
// two scales and have to change together.
constexpr double kHighAccuracy = 0.01;
constexpr double kTargetR2 = 0.99;
constexpr double kFirstColumnMargin = 0.005;
constexpr double kFirstDepthMargin = 0.01;
constexpr double kSecondDepthMargin = 0.005;

std::string rounded(double x, int digits) { return pyfmt::repr(pyfmt::round_half_even(x, digits)); }

std::string spaced_list(const std::vector<int>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? " " : "") + std::to_string(values[i]);
    return text + "]";
}

// Dividing a negative R² would bring it nearer to zero and reward it, so it is multiplied instead.
// With a factor of 1.04, 0.8 falls to about 0.769 and −0.5 falls to −0.52.
double penalised(double R2, double factor) { return R2 >= 0 ? R2 / factor : R2 * factor; }

// ((winner / basic) − 1) · 100 for a positive basic R²; measured on |basic| for a negative one, so
// that a better option always shows a gain. None for a basic R² of 0.
std::optional<double> improvement(double R2_winner, double basic) {
    // The self-comparison catches NaN. For a basic R² of 0.80 and a winner of 0.84 the gain is 5%;
    // for −0.2 and −0.1 the ratio is 0.5 and the gain 50%.
    if (basic == 0 || basic != basic) return std::nullopt;
    const double ratio = R2_winner / basic;
    return pyfmt::round_half_even((basic > 0 ? ratio - 1.0 : 1.0 - ratio) * 100.0, 2);
}

const char* option_opening(Variant option) {
    switch (option) {
        case Variant::GT: return "   \nGlobal truncation enabled based on CV results: R² = ";
        case Variant::psi01: return "   \nLeaf mean averaging enabled based on CV results: R² = ";
        case Variant::both: return "   \nGlobal truncation and leaf mean averaging enabled based on CV results: R² = ";
        case Variant::basic: break;
    }
    return "";
}

}  // namespace

// Returns the first variant, in kVariants order, that has a passing depth, even if a later variant
// has a smaller error. A mean error of 0.0096 passes with a divisor of 1 but not with 0.95, which
// lifts it to about 0.0101. NaN means fail the comparison and cannot pass.
std::optional<EarlyStop> high_accuracy_stop(const ByVariant<Eigen::VectorXd>& mean_errors) {
    for (const Variant v : kVariants) {
        const Eigen::VectorXd& s = mean_errors[at(v)];
        const double q = kAccuracyPenalty[at(v)];
        std::optional<int> first_passing;
        for (Eigen::Index j = 0; j < s.size() && !first_passing; ++j)
            if (s[j] / q < kHighAccuracy) first_passing = static_cast<int>(j);
        if (!first_passing) continue;
        // Favours the shallowest depth when it nearly reaches the target. With a divisor of 1 and
        // a first mean error of 0.014, R² is 0.986, which is 0.004 short of 0.99, so column 0
        // replaces the first passing one.
        const bool first_column = kTargetR2 - (1.0 - s[0] / q) < kFirstColumnMargin;
        return EarlyStop{.variant = v, .column = first_column ? 0 : *first_passing};
    }
    return std::nullopt;
}

std::string worse_than_constant_warning(const Eigen::VectorXd& mean_errors, const std::vector<int>& depth_list) {
    std::vector<int> depths;
    // An error ratio above 1 means a negative R². NaN entries fail the test and are not listed.
    for (Eigen::Index j = 0; j < mean_errors.size(); ++j)
        if (1.0 - mean_errors[j] < 0) depths.push_back(depth_list[static_cast<std::size_t>(j)]);
    if (depths.empty()) return {};
    return std::string("🚨 Warning: ") + (depths.size() == 1 ? "depth " : "depths ") + spaced_list(depths) +
           " showed worse fit than a constant model.\n";
}

// Names the live column to remove: the deepest one whose mean error lies within the band below the
// worst. Take means 0.50, 0.30, 0.28 and 0.47, a spread of 0.1 in column 0, seDepth 1 and 4 folds:
// the bound is 0.50 − 0.1 / 2 = 0.45, so column 3 goes although column 0 is worst.
Elimination eliminate(const Eigen::VectorXd& mean_errors, const Eigen::VectorXd& spreads,
                      const std::vector<int>& alive_ix, int folds_run, double seDepth) {
    Elimination e;
    std::vector<int> finite;
    for (const int j : alive_ix) {
        // A column without a finite mean is removed ahead of the others; if there are several, the
        // last and therefore deepest is taken.
        if (std::isfinite(mean_errors[j])) finite.push_back(j);
        else e.loser_ix = j, e.non_finite = true;
    }
    // With no finite mean left, the loser also stands in as leader, so the indices remain usable
    // for the text.
    if (finite.empty()) {
        e.leader_ix = e.max_loc = e.loser_ix;
        e.minMSE = e.maxMSE = mean_errors[e.loser_ix];
        return e;
    }
    e.minMSE = std::numeric_limits<double>::infinity();
    e.maxMSE = -std::numeric_limits<double>::infinity();
    for (const int j : finite) {
        // The strict comparison gives a tie for best to the shallower depth, while >= below gives
        // a tie for worst to the deeper one.
        if (mean_errors[j] < e.minMSE) e.minMSE = mean_errors[j], e.leader_ix = j;
        if (mean_errors[j] >= e.maxMSE) e.maxMSE = mean_errors[j], e.max_loc = j;
    }
    if (e.non_finite) {
        e.maxMSE = mean_errors[e.loser_ix];
        return e;
    }
    e.band = seDepth * spreads[e.max_loc];
    const double lower_bound = mean_errors[e.max_loc] - e.band / std::sqrt(static_cast<double>(folds_run));
    // Fallback for a NaN spread: the bound is then NaN, no comparison in the loop holds, and the
    // worst column is removed.
    e.loser_ix = e.max_loc;
    // Runs on without a break so that the last match, the deepest depth in the band, is kept.
    for (const int j : finite)
        if (mean_errors[j] >= lower_bound) e.loser_ix = j;
    return e;
}

std::string elimination_text(const Elimination& e, const std::vector<int>& depth_list, int folds_run,
                             const Number& seDepth) {
    const auto depth = [&](int column) { return std::to_string(depth_list[static_cast<std::size_t>(column)]); };
    std::string text = "    Standings after " + std::to_string(folds_run) + " folds:\n";
    text += "    Leader: " + depth(e.leader_ix) + " (mean error = " + rounded(e.minMSE, 2) + "). Loser: " +
            depth(e.loser_ix) + " (mean error = " + rounded(e.maxMSE, 2) + ").\n";
    text += "    Candidate depth " + depth(e.loser_ix) + " has been removed.\n";
    if (!e.non_finite && e.band > 0)
        text += "    Removed depth was the largest remaining within " + seDepth.repr() + " SE (thus " +
                rounded(e.band, 3) + ") of max error of " + rounded(e.maxMSE, 2) + " attained by depth " +
                depth(e.max_loc) + ".\n";
    return text;
}

PreferredDepth preferred_depth(const Eigen::VectorXd& mean_R2, int survivor_column) {
    double best_R2 = -std::numeric_limits<double>::infinity();
    for (const double r : mean_R2)
        if (r > best_R2) best_R2 = r;
    const double firstDepth_R2 = mean_R2[0], secondDepth_R2 = mean_R2[1];
    PreferredDepth out{.column = survivor_column, .switch_line = {}};
    if (best_R2 - firstDepth_R2 < kFirstDepthMargin) {
        out.column = 0;
        if (survivor_column != 0)
            out.switch_line = "   \nR² of 1st depth in list (" + rounded(firstDepth_R2, 2) +
                              ") -- preferred -- is less than 1 ppt worse than best R² (" + rounded(best_R2, 2) +
                              "). Switching to 1st depth.\n";
    } else if (best_R2 - secondDepth_R2 < kSecondDepthMargin) {
        out.column = 1;
        if (survivor_column != 1)
            out.switch_line = "   \nR² of 2nd depth in list (" + rounded(secondDepth_R2, 2) +
                              ") -- preferred -- is less than 0.5 ppt worse than best R² (" + rounded(best_R2, 2) +
                              "). Switching to 2nd depth.\n";
    }
    return out;
}

OptionChoice choose_option(const ByVariant<double>& mean_R2) {
    OptionChoice out{.option = Variant::basic, .R2_winner = mean_R2[at(Variant::basic)], .line = {}};
    double best = penalised(out.R2_winner, kOptionPenalty[0]);
    for (const Variant v : kVariants) {
        const double q = penalised(mean_R2[at(v)], kOptionPenalty[at(v)]);
        // The strict comparison leaves ties with the earlier option. Against a basic R² of 0.80, a
        // variant weighted 1.04 loses with 0.83 (0.798) and wins with 0.84 (0.808). The second
        // condition lets a usable value replace a NaN basic score.
        if (q > best || (best != best && q == q)) best = q, out.option = v;
    }
    if (out.option == Variant::basic) return out;
    const double basic = mean_R2[at(Variant::basic)];
    // Reports the plain mean R²; the penalty affects the ranking and not the figure handed on.
    out.R2_winner = mean_R2[at(out.option)];
    out.line = option_opening(out.option) + rounded(out.R2_winner, 2) + " vs base R² = " + rounded(basic, 2);
    if (const std::optional<double> gain = improvement(out.R2_winner, basic)) out.line += " (+" + pyfmt::repr(*gain) + "%)";
    out.line += '\n';
    return out;
}

}  // namespace korva_free::validation

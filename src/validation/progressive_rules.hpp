#pragma once
// The decisions of progressive cross-validation, as functions of its tables: the high-accuracy early
// stop, the warning on depths worse than a constant model, the elimination of one depth per fold,
// and the driver's preference for the first listed depths and its choice of prediction option.
#include <Eigen/Core>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/value.hpp"

namespace korva_free::validation {

// The four prediction variants, in the order every decision visits them.
enum class Variant { basic = 0, GT = 1, psi01 = 2, both = 3 };

// One value per variant, indexed by `at(variant)`.
template <class T>
using ByVariant = std::array<T, 4>;
constexpr std::size_t at(Variant v) { return static_cast<std::size_t>(v); }
inline constexpr std::array<Variant, 4> kVariants = {Variant::basic, Variant::GT, Variant::psi01, Variant::both};

// The first variant with a column whose penalised mean error is below 0.01, and the column it picks:
// the first column when its penalised mean R² is within 0.005 of 0.99 (or above), else the first
// passing column. None when no column of any variant passes.
struct EarlyStop {
    Variant variant = Variant::basic;
    int column = 0;
};
std::optional<EarlyStop> high_accuracy_stop(const ByVariant<Eigen::VectorXd>& mean_errors);

// "🚨 Warning: depth [2] showed worse fit than a constant model." (depths, plural, for several) for
// the columns whose basic mean error exceeds 1; empty when there is none.
std::string worse_than_constant_warning(const Eigen::VectorXd& mean_errors, const std::vector<int>& depth_list);

// One elimination among the live columns. The deepest live depth whose mean error lies within
// seDepth spreads (over √folds run) of the largest mean error goes; a live depth whose mean is not a
// finite number goes first (the deepest of them).
struct Elimination {
    int loser_ix = 0;     // the column eliminated
    int leader_ix = 0;    // the first live column of smallest mean error
    int max_loc = 0;      // the last live column of largest mean error
    double minMSE = 0;
    double maxMSE = 0;
    double band = 0;      // seDepth × the spread of column max_loc
    bool non_finite = false;  // the loser's mean was not a finite number
};
Elimination eliminate(const Eigen::VectorXd& mean_errors, const Eigen::VectorXd& spreads,
                      const std::vector<int>& alive_ix, int folds_run, double seDepth);
// The standings and removal lines of an elimination (printed at verboseCV > 2).
std::string elimination_text(const Elimination& e, const std::vector<int>& depth_list, int folds_run,
                             const Number& seDepth);

// The driver's depth: the first listed depth when its mean R² is less than 0.01 below the best, else
// the second when it is less than 0.005 below, else the survivor. `switch_line` is printed when the
// preferred depth replaces another survivor.
struct PreferredDepth {
    int column = 0;
    std::string switch_line;
};
PreferredDepth preferred_depth(const Eigen::VectorXd& mean_R2, int survivor_column);

// The option of the final model from the four mean R² of the chosen depth (basic, GT, psi01, both):
// the largest after the penalty 1, 1.01, 1.04, 1.05 (a non-negative R² is divided by it, a negative
// one multiplied), the lowest option on ties. `line` is the announcement of a switched option.
struct OptionChoice {
    Variant option = Variant::basic;
    double R2_winner = 0;
    std::string line;
};
OptionChoice choose_option(const ByVariant<double>& mean_R2);

}  // namespace korva_free::validation

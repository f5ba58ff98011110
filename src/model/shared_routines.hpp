#pragma once
// Small numeric and text routines that the tree, the training driver, the reports and the importance
// measures share: the residual sum of squares, significant-digit rounding, the report number text,
// the copy of a name list and the finder of non-constant columns. Each is a pure function.
#include <korva_free/value.hpp>

#include <Eigen/Core>

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace korva_free::model {

// Number text of the reports (`smart_round_str`).
struct SmartRoundOptions {
    int decimal_places = 2;               // digits after the point of the fixed form
    double threshold = 100.0;             // from this magnitude on, a whole number
    double scientific_threshold = 1e6;    // without compact forms, from this magnitude on, scientific
    double tiny_threshold = 0.001;        // below this magnitude (and above 0), scientific
    int scientific_places = 2;            // digits after the point of the scientific form
    bool use_compact = true;              // thousands, millions, billions as 1.2K, 3.4M, 5.6B
};

// Sum of squared residuals, sum (y_i - y_hat_i)^2, in one pass. 0 for empty vectors; a NaN in either
// input gives NaN. Throws ValueError when the lengths differ.
double SSE(const Eigen::Ref<const Eigen::VectorXd>& y, const Eigen::Ref<const Eigen::VectorXd>& y_hat);
// The same with one fitted value standing for every row (a constant leaf's mean).
double SSE(const Eigen::Ref<const Eigen::VectorXd>& y, double y_hat);

// Powers of two that bring values far from unit scale near it. Multiplying by 2^e is exact, so a
// computation whose thresholds assume data of about unit scale (penalty grids, tolerances, zero
// spreads, sums of squares) can run on the rescaled values and map its results back exactly, while
// values at ordinary scales (from 2^-30 ≈ 1e-9 to 2^60 ≈ 1e18) are taken as they are, to the last
// bit (e = 0).
// The spread (largest minus smallest value) of `values` into [1, 2); 0 for a spread that is 0 or not
// finite.
int spread_exponent(const Eigen::Ref<const Eigen::VectorXd>& values);
// The largest magnitude of the present values into [1, 2); 0 when there is none or it is 0. Unlike the
// spread it keeps a column that varies only by rounding around a constant apart from a tiny column.
int magnitude_exponent(const Eigen::Ref<const Eigen::VectorXd>& values);

// `number` rounded to `digits` + 1 significant digits: to (digits - e) decimal places, where e is the
// exponent of its 7-significant-digit scientific form; ties to even on the exact value. An infinity or
// NaN comes back unchanged. 0.0123456 -> 0.01235, 98765.4321 -> 98770.0.
double precision_round(double number, int digits = 3);
// For an integer the result stays an integer (round to tens, hundreds, ...); a real stays a real.
Number precision_round(const Number& number, int digits = 3);

// The number text of the reports: "0" for zero, scientific below `tiny_threshold`, 1.2K / 3.4M / 5.6B
// (compact) or scientific (not compact) for large magnitudes, a whole number from `threshold` on, else
// fixed with `decimal_places`. A non-number (text, None, a boolean, a list) gives its plain text form.
// An infinity gives "inf" or "-inf".
std::string smart_round_str(const Value& x, const SmartRoundOptions& options = {});
std::string smart_round_str(double x, const SmartRoundOptions& options = {});
std::string smart_round_str(const Number& x, const SmartRoundOptions& options = {});
// Integers and booleans keep their kind (a boolean is not a number here).
template <std::integral T>
std::string smart_round_str(T x, const SmartRoundOptions& options = {}) {
    if constexpr (std::is_same_v<T, bool>)
        return smart_round_str(Value(x), options);
    else
        return smart_round_str(Value(static_cast<long long>(x)), options);
}

// A new plain list of the same names in the same order, so callers can change it (insert
// "[Intercept]") without touching the original.
template <class Names>
auto get_names(const Names& names) {
    using Name = std::remove_cvref_t<decltype(names[0])>;
    std::vector<Name> copy;
    copy.reserve(static_cast<std::size_t>(std::size(names)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::size(names)); ++i) copy.push_back(names[i]);
    return copy;
}

// Ascending positions of the columns whose value differs from the first row somewhere. With at most
// one row every column counts; a NaN differs from everything, so a column holding one is non-constant.
std::vector<Eigen::Index> non_constant_cols(const Eigen::Ref<const Eigen::MatrixXd>& X);

}  // namespace korva_free::model

// The routines shared by the model's subsystems; see shared_routines.hpp.
#include "model/shared_routines.hpp"

#include <korva_free/errors.hpp>

#include "platform/pyfmt/pyfmt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace korva_free::model {
namespace {

// The exponent of the standard exponent format ("1.234568e+03" -> 3): that of the number once its
// mantissa is rounded to seven significant digits.
int scientific_exponent(double number) {
    const std::string text = pyfmt::format(number, "e");
    return std::atoi(text.c_str() + text.find('e') + 1);
}

// The number being formatted, with its integer value kept where Python would keep an int.
struct ReportNumber {
    bool is_integer = false;
    std::int64_t integer = 0;
    double real = 0.0;

    double as_double() const { return is_integer ? static_cast<double>(integer) : real; }
    std::string formatted(const std::string& spec) const {
        return is_integer ? pyfmt::format(integer, spec) : pyfmt::format(real, spec);
    }
};

std::string scientific(const ReportNumber& x, int places) {
    return x.formatted("." + std::to_string(places) + "e");
}

// 1.2K, 3.4M, 5.6B: the quotient rounded to one decimal, ties to even, written with that decimal.
std::string compact(double x, double unit, const char* letter) {
    return pyfmt::format(pyfmt::round_half_even(x / unit, 1), ".1f") + letter;
}

std::string whole_number(const ReportNumber& x) {
    if (x.is_integer) return pyfmt::repr(x.integer);
    const double r = pyfmt::round_half_even(x.real);
    return pyfmt::format(r, ".0f");  // an integer: no point, and no negative zero
}

std::string report_number(const ReportNumber& x, const SmartRoundOptions& o) {
    const double v = x.as_double();
    const double a = std::fabs(v);
    if (v == 0) return "0";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (0 < a && a < o.tiny_threshold) return scientific(x, o.scientific_places);
    if (o.use_compact) {
        if (a >= 1e9) return compact(v, 1e9, "B");
        if (a >= 1e6) return compact(v, 1e6, "M");
        if (a >= 1e3) return compact(v, 1e3, "K");
    } else if (a >= o.scientific_threshold) {
        return scientific(x, o.scientific_places);
    }
    if (a >= o.threshold) return whole_number(x);
    return x.formatted("." + std::to_string(o.decimal_places) + "f");
}

}  // namespace

double SSE(const Eigen::Ref<const Eigen::VectorXd>& y, const Eigen::Ref<const Eigen::VectorXd>& y_hat) {
    if (y.size() != y_hat.size())
        throw ValueError("operands could not be broadcast together with shapes (" + std::to_string(y.size()) +
                         ",) (" + std::to_string(y_hat.size()) + ",) ");
    return (y - y_hat).squaredNorm();
}

double SSE(const Eigen::Ref<const Eigen::VectorXd>& y, double y_hat) {
    return (y.array() - y_hat).square().sum();
}

namespace {

// −e when `scale` · 2^offset (which lies in [2^e, 2^(e + 1))) is far from 1, else 0. Far means below
// 2^-30 ≈ 1e-9 or above 2^60 ≈ 1e18, with a margin to where a fit starts to depend on the scale: at
// the small end its absolute thresholds (a penalty floor of 1e-15, sums of squares below 1e-12 taken as
// none, spreads below 10·eps taken as none) decide from about 2^-40 on; at the large end its results
// drift from about 2^80 on and sums of squares overflow beyond 2^500.
int rescaling_exponent(double scale, int offset) {
    constexpr int kSmallest = -30;
    constexpr int kLargest = 60;
    if (!(scale > 0) || !std::isfinite(scale)) return 0;
    const int exponent = std::ilogb(scale) + offset;
    return exponent < kSmallest || exponent > kLargest ? -exponent : 0;
}

}  // namespace

int spread_exponent(const Eigen::Ref<const Eigen::VectorXd>& values) {
    if (values.size() == 0) return 0;
    // Halves first, so that the difference of two huge values of opposite sign stays finite.
    const double half_spread = 0.5 * values.maxCoeff() - 0.5 * values.minCoeff();
    return rescaling_exponent(half_spread, 1);
}

int magnitude_exponent(const Eigen::Ref<const Eigen::VectorXd>& values) {
    double largest = 0;
    for (const double v : values)
        if (!std::isnan(v)) largest = std::max(largest, std::abs(v));
    return rescaling_exponent(largest, 0);
}

namespace {

// digits − e without overflow: any count beyond the int range rounds exactly as the range's end does
// (to the number itself, or to zero).
int decimal_places(int digits, double number) {
    const std::int64_t places = std::int64_t{digits} - scientific_exponent(number);
    return static_cast<int>(std::clamp<std::int64_t>(places, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

double precision_round(double number, int digits) {
    if (!std::isfinite(number)) return number;
    return pyfmt::round_half_even(number, decimal_places(digits, number));
}

Number precision_round(const Number& number, int digits) {
    if (!number.is_integer()) return precision_round(number.as_double(), digits);
    const std::int64_t n = number.as_integer();
    return pyfmt::round_half_even(n, decimal_places(digits, static_cast<double>(n)));
}

std::string smart_round_str(const Value& x, const SmartRoundOptions& options) {
    if (x.is_integer()) return report_number({.is_integer = true, .integer = x.as_integer()}, options);
    if (x.is_real()) return report_number({.real = x.as_double()}, options);
    return x.str();  // not a number, or a boolean
}

std::string smart_round_str(double x, const SmartRoundOptions& options) {
    return report_number({.real = x}, options);
}

std::string smart_round_str(const Number& x, const SmartRoundOptions& options) {
    return smart_round_str(Value(x), options);
}

std::vector<Eigen::Index> non_constant_cols(const Eigen::Ref<const Eigen::MatrixXd>& X) {
    std::vector<Eigen::Index> cols;
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        if (X.rows() <= 1) {
            cols.push_back(j);
            continue;
        }
        const double first = X(0, j);
        for (Eigen::Index i = 1; i < X.rows(); ++i) {
            if (X(i, j) != first) {  // NaN != NaN: a column holding NaN counts as non-constant
                cols.push_back(j);
                break;
            }
        }
    }
    return cols;
}

}  // namespace korva_free::model

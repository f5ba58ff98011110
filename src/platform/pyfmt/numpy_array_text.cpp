// numpy 1.24's FloatingFormat (floatmode 'maxprec', precision 8, sign '-', suppress off) and the
// one-dimensional case of _formatArray (line width 75, separator ' ', threshold 1000, edge items 3).
// Digits follow Dragon4 in unique mode with a cutoff: the shortest round-trip digits, or, where those
// go past the cutoff, the value correctly rounded at it (ties to even).
#include "platform/pyfmt/numpy_array_text.hpp"

#include "platform/pyfmt/digits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace korva_free::pyfmt {
namespace {

using detail::Digits;

constexpr int kPrecision = 8;
constexpr std::size_t kLineWidth = 75;
constexpr std::size_t kThreshold = 1000;
constexpr std::size_t kEdgeItems = 3;
const std::string kHangingIndent = " ";  // aligns wrapped lines under the first element

// A positional number as numpy writes it before padding: sign and integer digits, fraction digits.
struct Positional {
    std::string int_part;
    std::string frac_part;
};

// A scientific number before padding: sign and leading digit, further digits, decimal exponent.
struct Scientific {
    std::string int_part;
    std::string frac_part;
    int exponent = 0;
};

Positional positional(double x) {
    const double ax = std::fabs(x);
    Digits d = detail::shortest_digits(ax);
    if (static_cast<int>(d.digits.size()) - d.decpt > kPrecision) d = detail::fixed_digits(ax, kPrecision);
    const int len = static_cast<int>(d.digits.size());
    Positional p;
    if (d.digits.empty() || d.decpt <= 0) {
        p.int_part = "0";
        if (!d.digits.empty()) p.frac_part = std::string(static_cast<std::size_t>(-d.decpt), '0') + d.digits;
    } else if (d.decpt >= len) {
        p.int_part = d.digits + std::string(static_cast<std::size_t>(d.decpt - len), '0');
    } else {
        p.int_part = d.digits.substr(0, static_cast<std::size_t>(d.decpt));
        p.frac_part = d.digits.substr(static_cast<std::size_t>(d.decpt));
    }
    if (std::signbit(x)) p.int_part.insert(0, "-");
    return p;
}

Scientific scientific(double x) {
    const double ax = std::fabs(x);
    Digits d = detail::shortest_digits(ax);
    if (static_cast<int>(d.digits.size()) > kPrecision + 1) d = detail::significant_digits(ax, kPrecision + 1);
    Scientific s;
    s.int_part = std::string(std::signbit(x) ? "-" : "") + d.digits.substr(0, 1);
    s.frac_part = d.digits.substr(1);
    s.exponent = ax == 0 ? 0 : d.decpt - 1;
    return s;
}

std::size_t exponent_digits(int exponent) { return std::to_string(std::abs(exponent)).size(); }

std::string exponent_text(int exponent, std::size_t min_digits) {
    std::string digits = std::to_string(std::abs(exponent));
    if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), '0');
    return std::string(exponent < 0 ? "-" : "+") + digits;
}

std::string pad_left(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The one format numpy fits to the elements it prints.
class FloatingFormat {
public:
    explicit FloatingFormat(const std::vector<double>& data) {
        std::vector<double> finite;
        for (const double v : data)
            if (std::isfinite(v)) finite.push_back(v);
        double max_val = 0, min_val = 0;
        bool any_nonzero = false;
        for (const double v : finite) {
            if (v == 0) continue;
            const double a = std::fabs(v);
            max_val = any_nonzero ? std::max(max_val, a) : a;
            min_val = any_nonzero ? std::min(min_val, a) : a;
            any_nonzero = true;
        }
        exp_format_ = any_nonzero && (max_val >= 1e8 || min_val < 0.0001 || max_val / min_val > 1000.);
        if (finite.empty()) {
            pad_left_ = pad_right_ = 0;
        } else if (exp_format_) {
            std::size_t exp_size = 2;
            for (const double v : finite) {
                const Scientific s = scientific(v);
                pad_left_ = std::max(pad_left_, s.int_part.size());
                precision_ = std::max(precision_, s.frac_part.size());
                exp_size = std::max(exp_size, exponent_digits(s.exponent));
            }
            exp_size_ = exp_size;
            pad_right_ = exp_size_ + 2 + precision_;
        } else {
            for (const double v : finite) {
                const Positional p = positional(v);
                pad_left_ = std::max(pad_left_, p.int_part.size());
                pad_right_ = std::max(pad_right_, p.frac_part.size());
            }
        }
        if (finite.size() != data.size()) {
            const bool neg_inf = std::any_of(data.begin(), data.end(), [](double v) { return std::isinf(v) && v < 0; });
            const std::size_t offset = pad_right_ + 1;
            const std::size_t nan_len = 3, inf_len = 3 + (neg_inf ? 1 : 0);
            if (nan_len > offset) pad_left_ = std::max(pad_left_, nan_len - offset);
            if (inf_len > offset) pad_left_ = std::max(pad_left_, inf_len - offset);
        }
    }

    std::string operator()(double x) const {
        if (!std::isfinite(x)) {
            const std::string text = std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
            return pad_left(text, pad_left_ + pad_right_ + 1);
        }
        if (exp_format_) {
            const Scientific s = scientific(x);
            std::string frac = s.frac_part;
            frac.append(precision_ - frac.size(), '0');
            return pad_left(s.int_part, pad_left_) + "." + frac + "e" + exponent_text(s.exponent, exp_size_);
        }
        const Positional p = positional(x);
        std::string frac = p.frac_part;
        frac.append(pad_right_ - frac.size(), ' ');
        return pad_left(p.int_part, pad_left_) + "." + frac;
    }

private:
    bool exp_format_ = false;
    std::size_t pad_left_ = 0;
    std::size_t pad_right_ = 0;
    std::size_t precision_ = 0;  // fraction digits of the scientific form
    std::size_t exp_size_ = 2;   // exponent digits of the scientific form
};

// Appends a word to the current line, first breaking the line when the word would pass the width
// (never on a line that holds nothing but the indent).
void extend_line(std::string& s, std::string& line, const std::string& word, std::size_t width) {
    if (line.size() + word.size() > width && line.size() > kHangingIndent.size()) {
        std::size_t end = line.find_last_not_of(' ');
        s += line.substr(0, end == std::string::npos ? 0 : end + 1) + "\n";
        line = kHangingIndent;
    }
    line += word;
}

}  // namespace

std::string numpy_array_str(std::span<const double> values) {
    if (values.empty()) return "[]";
    const bool summarise = values.size() > kThreshold;
    std::vector<double> shown;
    if (summarise) {
        shown.assign(values.begin(), values.begin() + kEdgeItems);
        shown.insert(shown.end(), values.end() - kEdgeItems, values.end());
    } else {
        shown.assign(values.begin(), values.end());
    }
    const FloatingFormat format(shown);
    // Room for an element: the line width less the closing bracket.
    const std::size_t elem_width = kLineWidth - 1;
    std::string s, line = kHangingIndent;
    const std::size_t leading = summarise ? kEdgeItems : 0;
    for (std::size_t i = 0; i < leading; ++i) {
        extend_line(s, line, format(shown[i]), elem_width);
        line += " ";
    }
    if (summarise) {
        extend_line(s, line, "...", elem_width);
        line += " ";
    }
    for (std::size_t i = leading; i < shown.size(); ++i) {
        extend_line(s, line, format(shown[i]), elem_width);
        if (i + 1 < shown.size()) line += " ";
    }
    s += line;
    return "[" + s.substr(kHangingIndent.size()) + "]";
}

}  // namespace korva_free::pyfmt

/*
 * Renders an estimator and its parameters as scikit-learn style text, converts parameter values to
 * C++ types, and scores predictions. A text of at most 80 code points stays on one line. A longer
 * one goes through PrettyPrinter, where wrap packs entries into lines and calls back into format
 * for nested lists, all appending to one buffer, and elide_middle then shortens the result. The
 * converters check the type before reading the value, and most report a mismatch through
 * wrong_type. Both scores compare lengths before any arithmetic.
 */
#include "platform/learn/protocol/estimator_protocol.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/text/text.hpp"

namespace korva_free::learn {
namespace {

constexpr int kWidth = 80;                // the pretty printer's line width
constexpr std::size_t kMaxElements = 30;  // items shown of a list (or parameters) before ", ..."
constexpr std::size_t kMaxNonBlank = 700; // non-blank characters kept before the middle is elided

// Python's len of a UTF-8 text: the number of code points.
int text_length(const std::string& s) { return static_cast<int>(text::code_point_count(s)); }

// scikit-learn's _EstimatorPrettyPrinter (pprint with compact=True, indent_at_name=True) for the
// values a parameter can hold: scalars, texts and (nested) lists.
class PrettyPrinter {
public:
    // Only ever appended to. The caller puts the opening text here first and adds the closing
    // bracket itself.
    std::string out;

    // pprint's _format: the one-line form when it fits, else a list is wrapped item by item.
    void format(const Value& v, int indent, int allowance) {
        const std::string rep = v.repr();
        // Only a non-empty list can be broken up, so a scalar or text that is too long is still
        // written whole and may pass the line width.
        if (text_length(rep) > kWidth - indent - allowance && v.is_list() && !v.as_list().empty()) {
            out += '[';
            // One more column is reserved for the closing bracket that follows the last item.
            format_items(v.as_list(), indent, allowance + 1);
            out += ']';
            return;
        }
        out += rep;
    }

    void format_items(const ValueList& items, int indent, int allowance) {
        wrap(items.size(), indent, allowance, [&](std::size_t i) { return items[i].repr(); },
             [&](std::size_t i, int ind, int allow) { format(items[i], ind, allow); });
    }

    void format_params(const std::vector<std::pair<std::string, Value>>& items, int indent, int allowance) {
        wrap(items.size(), indent, allowance, [&](std::size_t i) { return items[i].first + "=" + items[i].second.repr(); },
             [&](std::size_t i, int ind, int allow) {
                 out += items[i].first + "=";
                 // The value starts after the name and its equals sign, so a nested list wraps
                 // under its own first item and not under the parameter name.
                 format(items[i].second, ind + text_length(items[i].first) + 1, allow);
             });
    }

private:
    // The compact packing loop shared by list items and parameters: entries go on the current line
    // while they fit; an entry too long for a fresh line is formatted on its own.
    template <class Rep, class Long>
    void wrap(std::size_t n, int indent, int allowance, const Rep& rep_of, const Long& format_long) {
        if (n == 0) return;
        indent += 1;
        const std::string newline_delim = ",\n" + std::string(static_cast<std::size_t>(indent), ' ');
        std::string delim;
        // Both widths count the columns left, and each entry is charged two extra for its
        // separator. With an incoming indent of 18, indent becomes 19 and width 62, so the longest
        // entry that fits has 60 characters, and its comma ends at column 80.
        int width = kWidth - indent + 1, max_width = width;
        for (std::size_t i = 0; i < n; ++i) {
            // Exactly 30 entries print in full; a 31st is replaced by the dots. The loop then ends
            // before the last entry, so the allowance is never subtracted.
            if (i == kMaxElements) {
                out += ", ...";
                break;
            }
            const bool last = i + 1 == n;
            // Only the last entry shares its line with the closing brackets, so the allowance
            // comes off both the current line and a fresh one.
            if (last) {
                max_width -= allowance;
                width -= allowance;
            }
            const std::string rep = rep_of(i);
            const int w = text_length(rep) + 2;
            // The entry does not fit here, so the count restarts for a fresh line. The first entry
            // has an empty delimiter and stays right behind the opening bracket.
            if (width < w) {
                width = max_width;
                if (!delim.empty()) delim = newline_delim;
            }
            if (width >= w) {
                width -= w;
                out += delim;
                delim = ", ";
                out += rep;
                continue;
            }
            out += delim;
            // The column where a long entry ends is not tracked, so the next entry must open a new
            // line; width already holds the full line from the reset above.
            delim = newline_delim;
            format_long(i, indent, last ? allowance : 1);
        }
    }
};

// Works on one code point at a time. Only single-byte whitespace counts as blank, so a multi-byte
// space is non-blank.
bool is_blank(const std::string& ch) { return ch.size() == 1 && std::string_view(" \t\n\r\f\v").find(ch[0]) != std::string_view::npos; }

// Characters up to and including the lim-th non-blank one, counted from the front or the back.
std::size_t span_of_non_blank(const std::vector<std::string>& chars, std::size_t lim, bool from_back) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const auto& ch = chars[from_back ? chars.size() - 1 - i : i];
        if (!is_blank(ch) && ++seen == lim) return i + 1;
    }
    // With fewer than lim non-blank characters the span is the whole text.
    return chars.size();
}

// BaseEstimator.__repr__'s brute-force ellipsis: keep about 350 non-blank characters at each end.
std::string elide_middle(const std::string& text) {
    const std::vector<std::string> chars = text::code_points(text);
    std::size_t non_blank = 0;
    for (const auto& ch : chars) non_blank += is_blank(ch) ? 0 : 1;
    if (non_blank <= kMaxNonBlank) return text;
    const std::size_t lim = kMaxNonBlank / 2;
    const std::size_t left = span_of_non_blank(chars, lim, false);
    std::size_t right = span_of_non_blank(chars, lim, true);
    bool newline_between = false;
    // The two spans cannot overlap, because the text holds more than twice lim non-blank
    // characters.
    for (std::size_t i = left; i + right < chars.size(); ++i) newline_between = newline_between || chars[i] == "\n";
    if (newline_between) {
        // Start the right part at a line start, so no line is cut in two.
        while (right < chars.size() && chars[chars.size() - 1 - right] != "\n") ++right;
        // Takes the line break itself into the right part, so the dots end the left line. The loop
        // above is sure to stop at a break, since one was found between the parts.
        ++right;
    }
    // A gap of three characters or fewer would not get shorter by turning into three dots.
    if (left + 3 >= chars.size() - right) return text;
    std::string out;
    for (std::size_t i = 0; i < left; ++i) out += chars[i];
    out += "...";
    for (std::size_t i = chars.size() - right; i < chars.size(); ++i) out += chars[i];
    return out;
}

// Never returns, so callers can read the value straight after their check.
[[noreturn]] void wrong_type(std::string_view name, std::string_view kind, const Value& v) {
    throw TypeError(fmt::format("The '{}' parameter must be {}. Got {} instead.", name, kind, v.repr()));
}

}  // namespace

std::string estimator_repr(std::string_view class_name, const ValueDict& shown) {
    std::vector<std::pair<std::string, Value>> items(shown.begin(), shown.end());
    std::string one_line = std::string(class_name) + "(";
    for (std::size_t i = 0; i < items.size(); ++i)
        one_line += (i ? ", " : "") + items[i].first + "=" + items[i].second.repr();
    one_line += ")";
    if (text_length(one_line) <= kWidth) return one_line;
    PrettyPrinter printer;
    printer.out = std::string(class_name) + "(";
    // The indent is the class name's length, which lines up continuation lines under the first
    // parameter; the allowance of 1 is for the closing parenthesis.
    printer.format_params(items, text_length(std::string(class_name)), 1);
    printer.out += ")";
    return elide_middle(printer.out);
}

// Keeps the parameters whose repr text differs from the default's, and those that have no default.
ValueDict changed_params(const ValueDict& current, const ValueDict& defaults) {
    ValueDict out;
    for (const auto& [key, value] : current) {
        if (defaults.contains(key)) {
            const Value& d = defaults.at(key);
            // NaN never equals itself, so a NaN default is matched explicitly.
            const bool both_nan = value.is_real() && d.is_real() && std::isnan(value.as_double()) &&
                                  std::isnan(d.as_double());
            if (both_nan || value.repr() == d.repr()) continue;
        }
        out[key] = value;
    }
    return out;
}

void throw_invalid_parameter(const std::string& key, const std::string& estimator_text,
                             const std::vector<std::string>& valid_names) {
    std::string list = "[";
    for (std::size_t i = 0; i < valid_names.size(); ++i) list += (i ? ", " : "") + Value(valid_names[i]).repr();
    list += "]";
    throw ValueError(fmt::format("Invalid parameter {} for estimator {}. Valid parameters are: {}.", Value(key).repr(),
                                 estimator_text, list));
}

std::int64_t param_integer(const Value& v, std::string_view name) {
    if (!v.is_integer()) wrong_type(name, "an int", v);
    return v.as_integer();
}

int param_int(const Value& v, std::string_view name) {
    const std::int64_t i = param_integer(v, name);
    // Checked on the 64-bit value before narrowing: 2147483648 throws a ValueError instead of
    // wrapping to a negative int.
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw ValueError(fmt::format("The '{}' parameter is out of the int range: {}.", name, i));
    return static_cast<int>(i);
}

double param_real(const Value& v, std::string_view name) {
    if (!v.is_number()) wrong_type(name, "a float", v);
    return v.as_double();
}

bool param_bool(const Value& v, std::string_view name) {
    if (!v.is_bool()) wrong_type(name, "a bool", v);
    return v.as_bool();
}

std::string param_text(const Value& v, std::string_view name) {
    if (!v.is_text()) wrong_type(name, "a str", v);
    return v.as_text();
}

std::vector<double> param_reals(const Value& v, std::string_view name) {
    if (!v.is_list()) wrong_type(name, "a list of numbers", v);
    std::vector<double> out;
    for (const Value& item : v.as_list()) {
        // One bad item rejects the whole list, and the message shows the full list. An empty list
        // gives an empty vector.
        if (!item.is_number()) wrong_type(name, "a list of numbers", v);
        out.push_back(item.as_double());
    }
    return out;
}

// Integers are kept as integers instead of passing through double. Other kinds give nullopt, not
// an exception, so the caller must handle that case.
std::optional<TextOrNumber> param_text_or_number(const Value& v) {
    if (v.is_text()) return v.as_text();
    if (v.is_integer()) return Number(static_cast<long long>(v.as_integer()));
    if (v.is_real()) return Number(v.as_double());
    return std::nullopt;
}

namespace {

// Eigen's coefficient-wise operations need equal sizes, so this has to run before them.
void check_same_length(const Eigen::VectorXd& y_true, const Eigen::VectorXd& y_pred) {
    if (y_true.size() != y_pred.size())
        throw ValueError(fmt::format("Found input variables with inconsistent numbers of samples: [{}, {}]",
                                     y_true.size(), y_pred.size()));
}

}  // namespace

double accuracy_score(const Eigen::VectorXd& y_true, const Eigen::VectorXd& y_pred) {
    check_same_length(y_true, y_pred);
    // Avoids dividing zero by zero. Otherwise three matches in four rows give 0.75.
    if (y_true.size() == 0) return std::numeric_limits<double>::quiet_NaN();
    return (y_true.array() == y_pred.array()).cast<double>().sum() / static_cast<double>(y_true.size());
}

double r2_score(const Eigen::VectorXd& y_true, const Eigen::VectorXd& y_pred) {
    check_same_length(y_true, y_pred);
    if (y_true.size() < 2) {
        warn(WarningCategory::User, "R^2 score is not well-defined with less than two samples.", "r2_score");
        return std::numeric_limits<double>::quiet_NaN();
    }
    const Eigen::VectorXd residual = (y_true - y_pred).array().square().matrix();
    const double mean = linalg::numpy_mean(y_true);
    const Eigen::VectorXd spread = (y_true.array() - mean).square().matrix();
    const double numerator = linalg::pairwise_sum(residual.data(), residual.size());
    const double denominator = linalg::pairwise_sum(spread.data(), spread.size());
    // The order of these tests matters when all true values are equal: a perfect prediction scores
    // 1, any other 0, and neither divides by zero. In the usual case, truth 1, 2, 3 against 1, 2,
    // 4 gives 1 - 1/2 = 0.5.
    if (numerator == 0.0) return 1.0;
    if (denominator == 0.0) return 0.0;
    return 1.0 - numerator / denominator;
}

}  // namespace korva_free::learn

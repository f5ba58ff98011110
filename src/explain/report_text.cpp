#include "explain/report_text.hpp"

#include <cmath>
#include <cstdint>

#include "explain/profile.hpp"
#include "model/shared_routines.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/text/text.hpp"

namespace korva_free::explain {

std::string report_number(double x, int rnd) { return model::smart_round_str(x, {.decimal_places = rnd}); }
std::string report_number(const Value& x, int rnd) { return model::smart_round_str(x, {.decimal_places = rnd}); }

std::string plain_text(double x, int rnd) {
    return model::smart_round_str(x, {.decimal_places = rnd, .use_compact = false});
}

std::string value_text(const Value& v, int rnd) { return is_missing(v) ? "missing" : report_number(v, rnd); }

std::string join_phrases(const std::vector<std::string>& phrases, std::string_view last_separator) {
    if (phrases.empty()) return "";
    if (phrases.size() == 1) return phrases[0];
    if (phrases.size() == 2) return phrases[0] + " and " + phrases[1];
    std::string text;
    for (std::size_t i = 0; i + 1 < phrases.size(); ++i) text += (i ? ", " : "") + phrases[i];
    return text + std::string(last_separator) + phrases.back();
}

std::string capitalized(std::string_view word) {
    std::string out = text::lower_case(word);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string rounded_whole(double x) {
    const double r = pyfmt::round_half_even(x);
    // Beyond the 64-bit range the rounded double is its own whole number, written out in full; a
    // value that is not finite has no whole number and keeps its own text.
    if (!std::isfinite(r)) return pyfmt::repr(r);
    if (std::abs(r) >= 9.2e18) return pyfmt::format(r, ".0f");
    return pyfmt::repr(static_cast<std::int64_t>(r));
}

}  // namespace korva_free::explain

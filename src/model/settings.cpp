/*
 * Settles, merges and prints the settings by folding a lambda over one compile-time table of
 * member pointers. Each row ties an option field to its stored field and to the function that
 * turns the one into the other, so all three operations visit the same fields in the same order. A
 * field without a row would be neither settled from the options, nor reset on a restart, nor
 * printed.
 */
#include "model/settings.hpp"

#include <tuple>

#include "korva_free/value.hpp"
#include "platform/text/text.hpp"

namespace korva_free::model {
namespace {

// One setting: its name, the option it comes from, the field it is stored in, and how the stored
// value is settled from the option's.
template <class Option, class Stored>
struct Setting {
    const char* name;
    Option KORVAOptions::*option;
    Stored KORVASettings::*stored;
    // A plain function pointer: a row can name a function or a captureless lambda, but settling
    // cannot depend on another option.
    Stored (*settle)(const Option&);
};

template <class T>
T as_given(const T& value) {
    return value;
}

// T is deduced from both member pointers, so an option whose type differs from its stored field
// does not compile here and needs a full Setting row with its own settle function.
template <class T>
Setting<T, T> kept(const char* name, T KORVAOptions::*option, T KORVASettings::*stored) {
    return {name, option, stored, &as_given<T>};
}

std::string lower_cased(const std::string& text) { return text::lower_case(text); }
bool auto_is_false(const AutoOr<bool>& value) { return value.value_or(false); }
Number auto_is_one(const AutoOr<Number>& value) { return value.value_or(Number(1)); }

using O = KORVAOptions;
using S = KORVASettings;

// The settings in constructor order, the order of the text form.
const auto& setting_table() {
    // The rows have different types, hence a tuple walked with std::apply instead of an array and
    // a loop. It is built once, on the first call.
    static const auto table = std::make_tuple(
        kept("min_samples_split", &O::min_samples_split, &S::min_samples_split),
        kept("max_depth", &O::max_depth, &S::max_depth),
        kept("stoppingR2", &O::stoppingR2, &S::stoppingR2),
        Setting<std::string, std::string>{"model_in_leaves", &O::model_in_leaves, &S::model_in_leaves, lower_cased},
        kept("l1_ratio", &O::l1_ratio, &S::l1_ratio),
        kept("relax", &O::relax, &S::relax),
        kept("min_samples_trunc", &O::min_samples_trunc, &S::min_samples_trunc),
        kept("trunc_list", &O::trunc_list, &S::trunc_list),
        Setting<AutoOr<bool>, bool>{"truncGlobal", &O::truncGlobal, &S::truncGlobal, auto_is_false},
        Setting<AutoOr<Number>, Number>{"psi", &O::psi, &S::psi, auto_is_one},
        Setting<std::string, std::string>{"scaling", &O::scaling, &S::scaling, lower_cased},
        kept("NA_method", &O::NA_method, &S::NA_method),
        kept("n_alphas", &O::n_alphas, &S::n_alphas),
        kept("n_foldsEN", &O::n_foldsEN, &S::n_foldsEN),
        kept("seEN", &O::seEN, &S::seEN),
        kept("EN_tol", &O::EN_tol, &S::EN_tol),
        kept("MDL_leaves", &O::MDL_leaves, &S::MDL_leaves),
        kept("gamma", &O::gamma, &S::gamma),
        Setting<std::string, std::string>{"CV", &O::CV, &S::CV, lower_cased},
        kept("n_folds", &O::n_folds, &S::n_folds),
        kept("seDepth", &O::seDepth, &S::seDepth),
        kept("depth_list", &O::depth_list, &S::depth_list),
        kept("TS", &O::TS, &S::TS),
        kept("verboseCV", &O::verboseCV, &S::verboseCV));
    // Stops the build when a row is added or dropped without changing the count. A new struct
    // field that has no row goes unnoticed.
    static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(table)>> == 24);
    return table;
}

}  // namespace

KORVASettings settings_from(const KORVAOptions& options) {
    KORVASettings settings;
    std::apply([&](const auto&... s) { ((settings.*s.stored = s.settle(options.*s.option)), ...); }, setting_table());
    return settings;
}

KORVASettings restart_settings(const KORVASettings& current, const KORVASettings& configured,
                               const KORVASettings& settled) {
    KORVASettings start = current;
    // With 6 settled and 2 configured, a current 6 goes back to 2 and a current 10 stays 10.
    // Assigning exactly the settled value counts as no assignment.
    std::apply(
        [&](const auto&... s) {
            ((start.*s.stored = current.*s.stored == settled.*s.stored ? configured.*s.stored : current.*s.stored),
             ...);
        },
        setting_table());
    return start;
}

double solver_tolerance(const AutoOr<Number>& EN_tol, double rule_value) {
    // The auto test comes first, so value() is read only when a value is held.
    if (EN_tol.is_auto() || EN_tol.value().is_integer()) return rule_value;
    return EN_tol.value().as_double();
}

std::string settings_text(const KORVASettings& settings) {
    std::string text;
    // The text is empty only before the first row, which is how that row goes without a separator.
    std::apply(
        [&](const auto&... s) {
            ((text += (text.empty() ? "" : ", ") + std::string(s.name) + '=' + Value(settings.*s.stored).repr()), ...);
        },
        setting_table());
    return text;
}

}  // namespace korva_free::model

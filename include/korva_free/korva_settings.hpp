#pragma once
// The configuration as the model stores it: the constructor's 24 options in their order, with text
// options lower-cased where the constructor lower-cases them and 'auto' settled where it settles it.
// `KORVARegressor` holds it as public, assignable attributes.
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/value.hpp"

namespace korva_free {

struct KORVASettings {
    int min_samples_split{};
    std::optional<int> max_depth{};
    double stoppingR2{};
    std::string model_in_leaves{};  // lower-cased
    double l1_ratio{};
    bool relax{};
    int min_samples_trunc{};
    TruncList trunc_list{};
    bool truncGlobal{};
    Number psi{};
    std::string scaling{};  // lower-cased
    std::string NA_method{};
    int n_alphas{};
    int n_foldsEN{};
    Number seEN{};
    AutoOr<Number> EN_tol{};  // kept as given: only a real number is a tolerance
    bool MDL_leaves{};
    TextOrNumber gamma{};
    std::string CV{};  // lower-cased
    AutoOr<int> n_folds{};
    Number seDepth{};
    AutoOr<std::vector<int>> depth_list{};
    bool TS{};
    int verboseCV{};
};

}  // namespace korva_free

// KORVA: the deprecated name of the model, warning at every construction.
#include "korva_free/korva_regressor.hpp"
#include "korva_free/warnings.hpp"

namespace korva_free {
namespace {

const KORVAOptions& warn_deprecated(const KORVAOptions& options) {
    warn(WarningCategory::Future,
         "KORVA is deprecated and it will be discontinued in version 4.0.0; use KORVARegressor instead.",
         "KORVA.__init__");
    return options;
}

}  // namespace

KORVA::KORVA(const KORVAOptions& options) : KORVARegressor(warn_deprecated(options)) {}

}  // namespace korva_free

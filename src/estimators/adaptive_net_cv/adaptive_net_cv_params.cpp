// AdaptiveNetCV's parameter protocol and text form, through the learning facility's estimator protocol.
#include <fmt/format.h>

#include "korva_free/adaptive_net_cv.hpp"
#include "korva_free/errors.hpp"
#include "platform/learn/protocol/estimator_protocol.hpp"

namespace korva_free {

namespace {

using Param = learn::EstimatorParam<AdaptiveNetCV>;

// Settles just the kind of the value: a text other than 'cv' is accepted here and refused later,
// when fit reads gamma.
TextOrNumber gamma_option(const Value& v) {
    if (const auto gamma = learn::param_text_or_number(v)) return *gamma;
    throw TypeError(fmt::format("gamma must be 'cv' or a number, got {}", v.repr()));
}

// The single table behind get_params, set_params and repr. Each entry pairs a name with a getter
// and a setter, so a parameter added to the class needs an entry here to be visible to the three.
// The name is repeated in the setter because the conversion takes it as an argument. The setters
// convert the kind of the value and add no range check of their own. The table is a function-local
// static, built once on first use, which also keeps it clear of initialisation order between
// source files.
const learn::EstimatorProtocol<AdaptiveNetCV>& protocol() {
    static const learn::EstimatorProtocol<AdaptiveNetCV> instance(
        "AdaptiveNetCV",
        {
            Param{"l1_ratio", [](const AdaptiveNetCV& e) { return Value(e.l1_ratio); },
                  [](AdaptiveNetCV& e, const Value& v) { e.l1_ratio = learn::param_real(v, "l1_ratio"); }},
            Param{"gamma", [](const AdaptiveNetCV& e) { return Value(e.gamma); },
                  [](AdaptiveNetCV& e, const Value& v) { e.gamma = gamma_option(v); }},
            Param{"alphas", [](const AdaptiveNetCV& e) { return Value(e.alphas); },
                  [](AdaptiveNetCV& e, const Value& v) { e.alphas = learn::param_int(v, "alphas"); }},
            Param{"cv_n_folds", [](const AdaptiveNetCV& e) { return Value(e.cv_n_folds); },
                  [](AdaptiveNetCV& e, const Value& v) { e.cv_n_folds = learn::param_int(v, "cv_n_folds"); }},
            Param{"eps", [](const AdaptiveNetCV& e) { return Value(e.eps); },
                  [](AdaptiveNetCV& e, const Value& v) { e.eps = learn::param_real(v, "eps"); }},
            Param{"fit_intercept", [](const AdaptiveNetCV& e) { return Value(e.fit_intercept); },
                  [](AdaptiveNetCV& e, const Value& v) { e.fit_intercept = learn::param_bool(v, "fit_intercept"); }},
            Param{"max_iter", [](const AdaptiveNetCV& e) { return Value(e.max_iter); },
                  [](AdaptiveNetCV& e, const Value& v) { e.max_iter = learn::param_int(v, "max_iter"); }},
            Param{"tol", [](const AdaptiveNetCV& e) { return Value(e.tol); },
                  [](AdaptiveNetCV& e, const Value& v) { e.tol = learn::param_real(v, "tol"); }},
            Param{"TS", [](const AdaptiveNetCV& e) { return Value(e.TS); },
                  [](AdaptiveNetCV& e, const Value& v) { e.TS = learn::param_bool(v, "TS"); }},
        });
    return instance;
}

}  // namespace

ValueDict AdaptiveNetCV::get_params(bool deep) const { return protocol().get_params(*this, deep); }

// Writes through the table's setters into the public members and leaves the fitted attributes
// alone, so new values take effect at the next fit. Returns the object so that calls can be
// chained.
AdaptiveNetCV& AdaptiveNetCV::set_params(const ValueDict& params) {
    protocol().set_params(*this, params);
    return *this;
}

std::string AdaptiveNetCV::repr() const { return protocol().repr(*this); }

}  // namespace korva_free

#pragma once
// scikit-learn's estimator protocol (BaseEstimator, ClassifierMixin, RegressorMixin) for the
// library's estimators: `get_params`, `set_params`, the default text form with only the parameters
// that differ from their defaults, and the `score` helpers. An estimator describes its constructor
// parameters once, as a table of EstimatorParam entries, and forwards to an EstimatorProtocol.
#include <Eigen/Core>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korva_free/value.hpp"

namespace korva_free::learn {

// `ClassName(k=v, ...)` laid out as scikit-learn's pretty printer lays out an estimator: one line
// when it fits in 80 columns, otherwise parameters packed onto lines aligned after the parenthesis,
// long lists wrapped, and the middle elided when more than 700 non-blank characters remain.
std::string estimator_repr(std::string_view class_name, const ValueDict& shown);

// The entries of `current` whose text form differs from that of the same entry of `defaults`
// (a NaN equals a NaN), in the order of `current`.
ValueDict changed_params(const ValueDict& current, const ValueDict& defaults);

// ValueError "Invalid parameter 'x' for estimator <repr>. Valid parameters are: [...]."
[[noreturn]] void throw_invalid_parameter(const std::string& key, const std::string& estimator_text,
                                          const std::vector<std::string>& valid_names);

// Conversions of a parameter value to the field's type; TypeError naming the parameter otherwise.
std::int64_t param_integer(const Value& v, std::string_view name);
// An integer for an int field: ValueError "The 'x' parameter is out of the int range: 10000000000."
int param_int(const Value& v, std::string_view name);
double param_real(const Value& v, std::string_view name);  // integers are accepted
bool param_bool(const Value& v, std::string_view name);
std::string param_text(const Value& v, std::string_view name);
std::vector<double> param_reals(const Value& v, std::string_view name);  // a list of numbers
// A text or a number (an integer stays an integer); none for any other value, whose error message
// the estimator words itself.
std::optional<TextOrNumber> param_text_or_number(const Value& v);

// Mean accuracy (ClassifierMixin.score) and the coefficient of determination (RegressorMixin.score,
// with scikit-learn's finite values for a constant target). ValueError on a length mismatch.
double accuracy_score(const Eigen::VectorXd& y_true, const Eigen::VectorXd& y_pred);
double r2_score(const Eigen::VectorXd& y_true, const Eigen::VectorXd& y_pred);

// One constructor parameter: its name, how to read it as a Value and how to set it from one.
template <class Est>
struct EstimatorParam {
    const char* name;
    Value (*get)(const Est&);
    void (*set)(Est&, const Value&);
};

// The protocol over a parameter table. Names are kept in sorted order, the order scikit-learn's
// get_params, its messages and its text form use. The text form compares with a
// default-constructed estimator.
template <class Est>
class EstimatorProtocol {
public:
    EstimatorProtocol(std::string class_name, std::vector<EstimatorParam<Est>> params)
        : class_name_(std::move(class_name)), params_(std::move(params)) {
        std::sort(params_.begin(), params_.end(),
                  [](const auto& a, const auto& b) { return std::string_view(a.name) < std::string_view(b.name); });
    }

    // `deep` is accepted for the protocol; no parameter holds a nested estimator.
    ValueDict get_params(const Est& est, bool deep = true) const {
        (void)deep;
        ValueDict out;
        for (const auto& p : params_) out[p.name] = p.get(est);
        return out;
    }

    // Sets the parameters in the given order; an unknown name raises after the earlier ones are set.
    void set_params(Est& est, const ValueDict& values) const {
        for (const auto& [key, value] : values) {
            const auto* p = find(key);
            if (!p) throw_invalid_parameter(key, repr(est), names());
            p->set(est, value);
        }
    }

    std::string repr(const Est& est) const {
        return estimator_repr(class_name_, changed_params(get_params(est), get_params(Est{})));
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : params_) out.emplace_back(p.name);
        return out;
    }

private:
    const EstimatorParam<Est>* find(const std::string& key) const {
        for (const auto& p : params_)
            if (key == p.name) return &p;
        return nullptr;
    }

    std::string class_name_;
    std::vector<EstimatorParam<Est>> params_;
};

}  // namespace korva_free::learn

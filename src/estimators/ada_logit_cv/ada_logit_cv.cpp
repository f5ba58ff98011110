// AdaLogitCV's configuration, estimator protocol and prediction; fit is in ada_logit_cv_fit.cpp.
#include "korva_free/ada_logit_cv.hpp"

#include <fmt/format.h>


#include "korva_free/errors.hpp"
#include "platform/learn/protocol/estimator_protocol.hpp"

namespace korva_free {
namespace {

using learn::EstimatorParam;

// Accepts whatever text or number the helper returns and does not compare the text with 'cv'.
// Another text is therefore stored as given and raises TypeError only in fit.
TextOrNumber gamma_from(const Value& v) {
    if (const auto gamma = learn::param_text_or_number(v)) return *gamma;
    throw TypeError(fmt::format("The 'gamma' parameter must be 'cv' or a number. Got {} instead.", v.repr()));
}

// Turns row positions into integers of the loosely typed list. index_list_from reads the same form
// back.
Value index_list(const std::vector<Eigen::Index>& rows) {
    ValueList out;
    for (Eigen::Index r : rows) out.emplace_back(static_cast<long long>(r));
    return Value(std::move(out));
}

// Reads one side of a fold. Items must be of the integer kind: a real such as 3.0 or a boolean
// raises TypeError rather than being rounded or converted. An empty list gives an empty side.
std::vector<Eigen::Index> index_list_from(const Value& v) {
    if (!v.is_list()) throw TypeError("The 'cv' parameter must be an int or a list of (train, test) pairs.");
    std::vector<Eigen::Index> out;
    for (const Value& item : v.as_list()) {
        if (!item.is_integer()) throw TypeError("The 'cv' parameter must be an int or a list of (train, test) pairs.");
        out.push_back(static_cast<Eigen::Index>(item.as_integer()));
    }
    return out;
}

// Shows a fold count as an integer and explicit splits as nested lists, the form cv_from reads
// back. One split with train rows 0 and 1 and test row 2 becomes [[[0, 1], [2]]].
Value cv_value(const std::variant<int, FoldSplits>& cv) {
    if (const int* k = std::get_if<int>(&cv)) return Value(*k);
    ValueList folds;
    for (const auto& [train, test] : std::get<FoldSplits>(cv)) folds.emplace_back(ValueList{index_list(train), index_list(test)});
    return Value(std::move(folds));
}

// Inverse of cv_value. The integer test comes first, so what remains must be a list of two-item
// lists. A boolean is a kind of its own in Value, so True is refused here instead of being read as
// one fold.
std::variant<int, FoldSplits> cv_from(const Value& v) {
    if (v.is_integer()) return learn::param_int(v, "cv");
    if (!v.is_list()) throw TypeError(fmt::format("The 'cv' parameter must be an int or a list of (train, test) pairs. Got {} instead.", v.repr()));
    FoldSplits folds;
    for (const Value& pair : v.as_list()) {
        if (!pair.is_list() || pair.as_list().size() != 2)
            throw TypeError("The 'cv' parameter must be an int or a list of (train, test) pairs.");
        folds.emplace_back(index_list_from(pair.as_list()[0]), index_list_from(pair.as_list()[1]));
    }
    return folds;
}

// A weight map is shown as a list of [label, weight] pairs, Value having no dictionary kind.
Value class_weight_value(const std::optional<ClassWeightSpec>& cw) {
    if (!cw) return Value();
    if (const auto* text = std::get_if<std::string>(&*cw)) return Value(*text);
    ValueList pairs;
    // The map iterates by ascending label, so the pairs come out sorted whatever order they were
    // given in. Both members are reals: weights 2 for label 1 and 1 for label 0 show as [[0.0,
    // 1.0], [1.0, 2.0]].
    for (const auto& [label, weight] : std::get<std::map<double, double>>(*cw)) pairs.emplace_back(ValueList{label, weight});
    return Value(std::move(pairs));
}

// Inverse of class_weight_value: None means no weighting, a text is kept as it stands without
// checking its spelling, and a list becomes a label-to-weight map. An empty list gives an empty
// map, which is not the same as None.
std::optional<ClassWeightSpec> class_weight_from(const Value& v) {
    if (v.is_none()) return std::nullopt;
    if (v.is_text()) return std::optional<ClassWeightSpec>(std::in_place, std::in_place_index<0>, v.as_text());
    const char* kind = "None, 'balanced' or a list of [label, weight] pairs";
    if (!v.is_list()) throw TypeError(fmt::format("The 'class_weight' parameter must be {}. Got {} instead.", kind, v.repr()));
    std::map<double, double> weights;
    for (const Value& pair : v.as_list()) {
        if (!pair.is_list() || pair.as_list().size() != 2 || !pair.as_list()[0].is_number() || !pair.as_list()[1].is_number())
            throw TypeError(fmt::format("The 'class_weight' parameter must be {}. Got {} instead.", kind, v.repr()));
        // Keys are compared as reals, so labels 1 and 1.0 are the same entry, and when a label is
        // repeated the last weight wins.
        weights[pair.as_list()[0].as_double()] = pair.as_list()[1].as_double();
    }
    return std::optional<ClassWeightSpec>(std::in_place, std::in_place_index<1>, std::move(weights));
}

// Ties each public parameter name to a getter and a setter, and is the single table behind
// get_params, set_params and repr. A new parameter needs an entry here as well as a line in the
// constructor, or those three will not know it. Every setter converts the value before assigning,
// so a conversion that throws leaves its field as it was.
const learn::EstimatorProtocol<AdaLogitCV>& protocol() {
    using E = AdaLogitCV;
    // Built on the first call and shared by all instances. The lambdas capture nothing and receive
    // the estimator as an argument, so no instance's state is held here.
    static const learn::EstimatorProtocol<E> instance(
        "AdaLogitCV",
        {
            {"l1_ratios_pilot", [](const E& e) { return Value(e.l1_ratios_pilot); },
             [](E& e, const Value& v) { e.l1_ratios_pilot = learn::param_reals(v, "l1_ratios_pilot"); }},
            {"l1_ratios", [](const E& e) { return Value(e.l1_ratios); },
             [](E& e, const Value& v) { e.l1_ratios = learn::param_reals(v, "l1_ratios"); }},
            {"gamma", [](const E& e) { return Value(e.gamma); }, [](E& e, const Value& v) { e.gamma = gamma_from(v); }},
            {"Cs", [](const E& e) { return Value(e.Cs); },
             [](E& e, const Value& v) { e.Cs = learn::param_int(v, "Cs"); }},
            {"fit_intercept", [](const E& e) { return Value(e.fit_intercept); },
             [](E& e, const Value& v) { e.fit_intercept = learn::param_bool(v, "fit_intercept"); }},
            {"cv", [](const E& e) { return cv_value(e.cv); }, [](E& e, const Value& v) { e.cv = cv_from(v); }},
            {"criterion", [](const E& e) { return Value(e.criterion); },
             [](E& e, const Value& v) { e.criterion = learn::param_text(v, "criterion"); }},
            {"scoring", [](const E& e) { return Value(e.scoring); },
             [](E& e, const Value& v) { e.scoring = learn::param_text(v, "scoring"); }},
            {"fast", [](const E& e) { return Value(e.fast); },
             [](E& e, const Value& v) { e.fast = learn::param_bool(v, "fast"); }},
            {"solver", [](const E& e) { return Value(e.solver); },
             [](E& e, const Value& v) { e.solver = learn::param_text(v, "solver"); }},
            {"max_iter", [](const E& e) { return Value(e.max_iter); },
             [](E& e, const Value& v) { e.max_iter = learn::param_int(v, "max_iter"); }},
            {"class_weight", [](const E& e) { return class_weight_value(e.class_weight); },
             [](E& e, const Value& v) { e.class_weight = class_weight_from(v); }},
            {"n_jobs", [](const E& e) { return Value(e.n_jobs); },
             [](E& e, const Value& v) {
                 // None is stored as an absent value, so it must be tested before the integer
                 // conversion.
                 e.n_jobs = v.is_none() ? std::nullopt
                                        : std::optional<int>(learn::param_int(v, "n_jobs"));
             }},
            {"tol", [](const E& e) { return Value(e.tol); }, [](E& e, const Value& v) { e.tol = learn::param_real(v, "tol"); }},
        });
    return instance;
}

}  // namespace

// Copies the options without judging them, so an estimator can be built with values that fit later
// refuses, such as a non-finite gamma.
AdaLogitCV::AdaLogitCV(const AdaLogitCVOptions& options)
    : l1_ratios_pilot(options.l1_ratios_pilot),
      l1_ratios(options.l1_ratios),
      gamma(options.gamma),
      Cs(options.Cs),
      fit_intercept(options.fit_intercept),
      cv(options.cv),
      criterion(options.criterion),
      scoring(options.scoring),
      fast(options.fast),
      solver(options.solver),
      max_iter(options.max_iter),
      class_weight(options.class_weight),
      n_jobs(options.n_jobs),
      tol(options.tol) {}

ValueDict AdaLogitCV::get_params(bool deep) const { return protocol().get_params(*this, deep); }

// The setters write parameter fields only. A model from an earlier fit keeps answering predictions
// until fit runs again. Returning the estimator lets calls be chained.
AdaLogitCV& AdaLogitCV::set_params(const ValueDict& params) {
    protocol().set_params(*this, params);
    return *this;
}

std::string AdaLogitCV::repr() const { return protocol().repr(*this); }

// Compares the predicted labels with y. Before a fit, predict raises the AttributeError of
// fitted_model.
double AdaLogitCV::score(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) const {
    return learn::accuracy_score(y, predict(X));
}

// The one gate to the fitted state, used by all the prediction methods. fit assigns model_ as its
// last step, so a first fit that throws leaves it empty, and a failed later fit leaves the
// previous model in place. The reference points into the estimator, so it must not be kept across
// another fit.
const FittedLogistic& AdaLogitCV::fitted_model() const {
    if (!model_) throw AttributeError("This AdaLogitCV instance is not fitted yet.");
    return *model_;
}

// Takes X on the caller's own feature scale. fit has already folded the adaptive weights into the
// stored coefficients, so weighting the columns here would apply them twice. The same holds for
// the three methods below.
Eigen::VectorXd AdaLogitCV::predict(const Eigen::MatrixXd& X) const { return fitted_model().predict(X); }

Eigen::MatrixXd AdaLogitCV::predict_proba(const Eigen::MatrixXd& X) const { return fitted_model().predict_proba(X); }

Eigen::MatrixXd AdaLogitCV::predict_log_proba(const Eigen::MatrixXd& X) const {
    return fitted_model().predict_log_proba(X);
}

Eigen::MatrixXd AdaLogitCV::decision_function(const Eigen::MatrixXd& X) const {
    return fitted_model().decision_function(X);
}

}  // namespace korva_free

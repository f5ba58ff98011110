#include "explain/profile_checks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "explain/closest_profile.hpp"
#include "explain/contributions.hpp"
#include "korva_free/errors.hpp"
#include "prediction/fitted_state.hpp"
#include "tree/walks.hpp"

namespace korva_free::explain {
namespace {

std::string subject(std::size_t profiles) { return profiles > 1 ? "The profiles hold " : "The profile holds "; }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// The slopes (one per predictor, 0 where unused) of every linear model a profile's value can reach:
// the root model of a depth-0 model, else every leaf's, since the Shapley coalitions and the other
// profile may route the value into any leaf.
std::vector<Eigen::VectorXd> reachable_slopes(const KORVASettings& settings, const KORVAState& state, int p) {
    if (state.tree_depth.value_or(0) == 0) return {root_slopes(settings, state, p)};
    std::vector<Eigen::VectorXd> out;
    for (const Node* leaf : tree::terminal_nodes(&prediction::start_node(state)))
        out.push_back(effect_coefficients(settings, *leaf, p).tail(p));
    return out;
}

// The smallest and largest present value of column j over the training rows and the profiles.
std::pair<double, double> reference_span(const Eigen::MatrixXd& X_train, const std::vector<Eigen::VectorXd>& profiles,
                                         Eigen::Index j) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const auto take = [&](double v) {
        if (std::isnan(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (Eigen::Index i = 0; i < X_train.rows(); ++i) take(X_train(i, j));
    for (const Eigen::VectorXd& x : profiles) take(x(j));
    return {lo, hi};
}

}  // namespace

void check_no_infinite_values(const std::vector<Eigen::VectorXd>& profiles, const std::vector<std::string>& names) {
    std::vector<std::string> infinite;
    for (std::size_t j = 0; j < names.size(); ++j)
        if (std::any_of(profiles.begin(), profiles.end(),
                        [&](const Eigen::VectorXd& x) { return std::isinf(x(static_cast<Eigen::Index>(j))); }))
            infinite.push_back(names[j]);
    if (!infinite.empty())
        throw ValueError(subject(profiles.size()) + "infinite values; only numbers and missing values (NaN) are accepted: " +
                         joined(infinite) + ".");
}

void check_effects_finite(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& X_train_noNAs,
                          const std::vector<Eigen::VectorXd>& profiles, const std::vector<std::string>& names,
                          const std::string& verb) {
    const auto p = static_cast<Eigen::Index>(names.size());
    // The largest effect of each column over every profile and reference value, and their sum, per model.
    std::vector<std::pair<double, double>> spans;
    for (Eigen::Index j = 0; j < p; ++j) spans.push_back(reference_span(X_train_noNAs, profiles, j));
    std::vector<double> largest(static_cast<std::size_t>(p), 0.0);
    bool overflow = false;
    for (const Eigen::VectorXd& slopes : reachable_slopes(settings, state, static_cast<int>(p))) {
        for (const Eigen::VectorXd& x : profiles) {
            double total = 0.0;
            for (Eigen::Index j = 0; j < p; ++j) {
                if (slopes(j) == 0.0 || std::isnan(x(j))) continue;
                const auto [lo, hi] = spans[static_cast<std::size_t>(j)];
                const double effect = std::abs(slopes(j)) * std::max(std::abs(x(j) - lo), std::abs(x(j) - hi));
                largest[static_cast<std::size_t>(j)] = std::max(largest[static_cast<std::size_t>(j)], effect);
                total += effect;
            }
            overflow = overflow || !std::isfinite(total);
        }
    }
    if (!overflow) return;
    // A sum of p effects overflows only when one of them exceeds the largest double over p.
    const double share = std::numeric_limits<double>::max() / static_cast<double>(p);
    std::vector<std::string> culprits;
    for (Eigen::Index j = 0; j < p; ++j)
        if (!(largest[static_cast<std::size_t>(j)] <= share)) culprits.push_back(names[static_cast<std::size_t>(j)]);
    if (culprits.empty()) {
        const auto top = std::max_element(largest.begin(), largest.end()) - largest.begin();
        culprits.push_back(names[static_cast<std::size_t>(top)]);
    }
    throw ValueError(subject(profiles.size()) + "values too large to " + verb +
                     "; their effects on the prediction overflow: " + joined(culprits) + ".");
}

}  // namespace korva_free::explain

/*
 * Splits a prediction's contributions into kept and left-out factors through select_to_share and
 * adds the shares and sums that the report prints.
 */
#include "explain/kept_factors.hpp"

#include <cmath>

#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::explain {
namespace {

constexpr int kKeyFactorCap = 7;

}  // namespace

KeptFactors kept_factors(const Eigen::VectorXd& contributions, double prop_explained) {
    const ShareSelection selection = select_to_share(contributions, prop_explained, kKeyFactorCap);
    KeptFactors out;
    out.kept = selection.kept();
    out.left_out = selection.left_out();
    out.cumsum = selection.cumsum;
    out.total = selection.total;
    out.prop_left_out = selection.prop_left_out();
    out.perc_explained = selection.perc_explained();
    // With no share left out, the residual fields keep their zeros. A NaN share is not equal to
    // zero and passes on to the sums, but the finite check keeps it out of the integer cast, which
    // would be undefined. A share of 0.031 becomes 4 percent.
    if (out.prop_left_out == 0.0) return out;

    // Without a finite total (a contribution that is not a number) there is no share to state in percent.
    if (std::isfinite(out.prop_left_out))
        out.residual_contrib_perc = static_cast<long long>(std::ceil(100.0 * out.prop_left_out));
    std::vector<double> signed_left, abs_left;
    for (Eigen::Index j : out.left_out) {
        signed_left.push_back(contributions(j));
        abs_left.push_back(std::abs(contributions(j)));
    }
    out.others_sum = linalg::pairwise_sum(signed_left);
    out.others_sum_abs = linalg::pairwise_sum(abs_left);
    return out;
}

}  // namespace korva_free::explain

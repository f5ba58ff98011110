/*
 * Prints a three-stage report that compares how features rank by the given scores with how they
 * rank by their own link to the target. The driver sorts the scores into one ranking, takes the
 * other from the marginal table, and hands both to the list builder, which looks features up by
 * name across them. Both rankings must therefore hold the same names, and the share vectors must
 * be in rank order, not in predictor order.
 */
#include "importance/correlation_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "importance/marginal_importance.hpp"
#include "importance/score_table.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/text/python_str.hpp"

namespace korva_free::importance {
namespace {

// Returns order.size() for an absent name. The callers use the result as an index into the other
// share vector, so a name found in only one ranking would read past its end.
std::size_t position_in(const std::vector<std::string>& order, const std::string& name) {
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin());
}

// Stage 2: the signed correlations, ranked by their rounded magnitude, the first `top` printed.
void print_top_correlations(const std::vector<std::string>& names, const TargetCorrelations& correlations,
                            std::size_t p, int rnd, std::ostream& out) {
    const Eigen::Index k = correlations.r.size();
    Eigen::VectorXd rounded(k), magnitude(k);
    for (Eigen::Index j = 0; j < k; ++j) {
        // Rounding comes before ranking so that values printed alike also tie: with rnd = 2,
        // -0.804 and 0.801 both have magnitude 0.8. The printed column keeps the sign.
        rounded(j) = pyfmt::numpy_round(correlations.r(j), rnd);
        magnitude(j) = pyfmt::numpy_round(std::abs(rounded(j)), rnd);
    }
    const std::string method = correlations.pearson ? "Pearson" : "Kendall";
    const int top = top_correlated_count(p);
    const std::string title =
        "Top " + std::to_string(top) + " features with largest " + method + " correlation with target";
    std::vector<double> values;
    std::vector<RowLabel> index;
    for (std::size_t i : descending_order(magnitude)) {
        if (values.size() == static_cast<std::size_t>(top)) break;
        values.push_back(rounded(static_cast<Eigen::Index>(i)));
        index.emplace_back(names[i]);
    }
    out << Table({Column::real(title, std::move(values))}, std::move(index)).to_string() << '\n';
}

}  // namespace

int top_correlated_count(std::size_t p) {
    // The cap at p is applied last and wins over the minimum of 5: p = 3 gives 3, p = 13 gives 6
    // (6.5 to even), p = 50 gives 20.
    const double half = pyfmt::round_half_even(static_cast<double>(p) / 2.0);
    return static_cast<int>(std::min({std::max(5.0, half), 20.0, static_cast<double>(p)}));
}

std::string python_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + text::python_repr(names[i]);
    return out + "]";
}

IntegrationLists integration_lists(const std::vector<std::string>& A, const Eigen::VectorXd& conditional,
                                   const std::vector<std::string>& B, const Eigen::VectorXd& marginal, int rnd) {
    const double p = static_cast<double>(A.size());
    // h is half the largest possible rank distance, and even is the share a feature would have if
    // importance were spread equally. For p = 10 they are 4.5 and 0.1, with half_rank 5; rnd = 3
    // makes negligible 0.001.
    const double h = (p - 1.0) / 2.0, even = 1.0 / p, half_rank = p / 2.0, negligible = std::pow(10.0, -rnd);
    // Shares by rank: the i-th of each order.
    const auto c_at = [&](std::size_t rank) { return conditional(static_cast<Eigen::Index>(rank)); };
    const auto m_at = [&](std::size_t rank) { return marginal(static_cast<Eigen::Index>(rank)); };
    IntegrationLists lists;
    // Walks the marginal order. The distance is signed, so only a drop in the conditional order
    // counts. With p = 4, a feature first here with share 0.5 and last in A with share 0.05 has
    // distance 3 > 1.5, lies on opposite sides of 0.25 and has rank 4 > 2, so it is isolated.
    for (std::size_t i = 0; i < B.size(); ++i) {
        const std::size_t rank_inA = position_in(A, B[i]);
        const double distance = static_cast<double>(rank_inA) - static_cast<double>(i);
        const double m = m_at(i), c = c_at(rank_inA);
        // The floor keeps the ratio finite when the other share is zero; such a feature easily
        // exceeds 5.
        const double ratio = m / std::max(c, 1e-16);
        if ((distance > h || ratio > 5.0) && m > even && c < even &&
            (static_cast<double>(rank_inA) + 1.0 > half_rank || c < negligible))
            lists.isolated.push_back(B[i]);
    }
    // The mirrored walk over the conditional order, but without the extra demand that the weaker
    // rank lie in the lower half or its share be negligible.
    for (std::size_t i = 0; i < A.size(); ++i) {
        const std::size_t rank_inB = position_in(B, A[i]);
        const double distance = static_cast<double>(rank_inB) - static_cast<double>(i);
        const double c = c_at(i), m = m_at(rank_inB);
        const double ratio = c / std::max(m, 1e-16);
        if ((distance > h || ratio > 5.0) && c > even && m < even) lists.conditional.push_back(A[i]);
    }
    // Here the distance is absolute, and both shares must lie on the same side of the even share,
    // so no feature can also be in the first two lists. The lists need not cover all features: a
    // share of exactly 1/p, or a distance of h or more with both shares on one side, leaves a
    // feature out.
    for (std::size_t i = 0; i < A.size(); ++i) {
        const std::size_t rank_inB = position_in(B, A[i]);
        const double distance = std::abs(static_cast<double>(rank_inB) - static_cast<double>(i));
        const double c = c_at(i), m = m_at(rank_inB);
        if (distance < h && c > even && m > even) lists.both.push_back(A[i]);
        else if (distance < h && c < even && m < even &&
                 (static_cast<double>(i) + 1.0 > half_rank || c < negligible) &&
                 (static_cast<double>(rank_inB) + 1.0 > half_rank || m < negligible))
            lists.neither.push_back(A[i]);
    }
    return lists;
}

void correlation_analysis(const KORVAState& state, const std::string& kind_, const Eigen::VectorXd& rel_importance,
                          int rnd, std::ostream& out) {
    // colnamesX must be set and hold a name for each score, as it is indexed by score position.
    const std::vector<std::string>& names = *state.colnamesX;
    const std::size_t p = static_cast<std::size_t>(rel_importance.size());
    out << "Stage 1: " << kind_ << " Variable Importance - Completed\n";
    const TargetCorrelations correlations = target_correlations(state);
    out << "Stage 2: " << (correlations.pearson ? "Pearson" : "Kendall") << " Correlation Analysis\n";
    print_top_correlations(names, correlations, p, rnd, out);

    // Stage 3: both orders with their shares by rank.
    std::vector<std::string> A;
    Eigen::VectorXd conditional(rel_importance.size());
    for (std::size_t i : descending_order(rel_importance)) {
        // A.size() is the rank about to be filled, so this must precede the push_back. Scores 0.2,
        // 0.5, 0.3 become 0.5, 0.3, 0.2, with the second name first in A.
        conditional(static_cast<Eigen::Index>(A.size())) = rel_importance(static_cast<Eigen::Index>(i));
        A.push_back(names[i]);
    }
    // Nine decimals are requested here instead of rnd, so that the caller's display precision does
    // not coarsen the shares being compared.
    const Table marginal_table = varImpMarg(state, {.plot = false, .rnd = 9});
    std::vector<std::string> B;
    for (const RowLabel& label : marginal_table.index()) B.push_back(to_string(label));
    const IntegrationLists lists = integration_lists(A, conditional, B, marginal_table.column(0).to_vector(), rnd);
    out << "Stage 3: KORVA™ Analysis Integration with " << kind_ << " Variable Importance\n"
        << "Important variables in isolation but less so given the rest:\n"
        << python_list(lists.isolated) << '\n'
        << "(Might be strongly correlated with 1 or more covariates in the model)\n"
        << "Important variables given the rest of the covariates in the model, but found less important based "
                 "on their marginal correlation:\n"
              << python_list(lists.conditional) << '\n'
              << "Important variables both marginally and conditionally:\n"
              << python_list(lists.both) << '\n'
              << "Less important variables both marginally and conditionally:\n"
              << python_list(lists.neither) << '\n';
}

}  // namespace korva_free::importance

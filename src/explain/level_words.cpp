/*
 * Ranks a value among the training values and turns its quantile into a word, with one band index
 * shared by both vocabularies so that their thresholds cannot drift apart.
 */
#include "explain/level_words.hpp"

#include <array>

#include "platform/stats/ecdf.hpp"

namespace korva_free::explain {
namespace {

// The band of q, tested from the top with strict comparisons: 0 is the highest.
std::size_t band(double q) {
    constexpr std::array<double, 4> lower_edges = {0.9, 0.6, 0.4, 0.1};
    // Strict: q = 0.9 is not above the first edge and falls into band 1, "high".
    for (std::size_t b = 0; b < lower_edges.size(); ++b)
        if (q > lower_edges[b]) return b;
    return lower_edges.size();
}

}  // namespace

double mid_rank_quantile(const Eigen::VectorXd& column, double v) { return stats::percentileofscore(column, v) / 100.0; }

std::string predictor_level_word(double q) {
    static const std::array<const char*, 5> words = {"very high ", "high ", "medium ", "low ", "very low "};
    return words[band(q)];
}

std::string target_level_word(double q) {
    static const std::array<const char*, 5> words = {"very high", "high", "moderate", "low", "very low"};
    return words[band(q)];
}

}  // namespace korva_free::explain

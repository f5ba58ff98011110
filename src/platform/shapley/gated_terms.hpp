#pragma once
// Exact Shapley values of a prediction that is a sum of gated terms, against a whole background of
// rows. A term reads a few features of a row z:
//
//     term(z) = finish(intercept + Σ_k contribution_k(z_k))   when every gated feature passes its test,
//     term(z) = 0                                              otherwise.
//
// A tree's prediction is such a sum, one term per leaf: the conditions of the leaf's path are the
// gates, the slopes of its model the contributions, blending and clipping the finish. Shapley values
// are linear in the game, so the values of the sum are the sums of each term's values over its own
// features, each the mean of its values against every background row alone. Against one row, a term
// whose finish stays affine over every coalition has values in closed form (its gate is a product of
// unanimity games); what clipping adds (finish minus its affine part), and rows with non-finite parts,
// are enumerated over the term's features when they are at most 16 and sampled otherwise.
#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <vector>

namespace korva_free::shapley {

inline constexpr Eigen::Index max_enumerated_term_features = 16;  // a term with more is sampled
inline constexpr int term_permutations = 64;  // orders of a sampled term, each walked both ways
inline constexpr std::uint32_t term_permutation_seed = 123;

struct GatedTerm {
    struct Feature {
        Eigen::Index column = 0;                       // position of the feature in a row
        std::function<bool(double)> passes{};          // the gate's test; empty: the feature is not gated
        std::function<double(double)> contribution{};  // its part of the sum; empty: none
    };
    std::vector<Feature> features;  // distinct columns
    double intercept = 0.0;
    // Maps the sum to the term's value; empty: the sum itself. It must equal offset + slope·t on one
    // interval of t (possibly empty) and may differ from it only outside, as a clipped affine map does.
    std::function<double(double)> finish{};
    double offset = 0.0;
    double slope = 1.0;
};

// Contributions of one row, one per column.
struct TermValues {
    Eigen::VectorXd values;
    bool sampled = false;  // some term had more than 16 features to enumerate and was sampled
};

class GatedTermsExplainer {
public:
    // Reads every term's gates and contributions on the background rows once. ValueError when the
    // background has no rows or a term names a column outside it.
    GatedTermsExplainer(std::vector<GatedTerm> terms, const Eigen::MatrixXd& background);

    // The Shapley values of `row` against the whole background: base value (the mean prediction over
    // the background) plus their sum is the row's prediction. ValueError for a row of another width.
    TermValues explain(const Eigen::VectorXd& row) const;

    Eigen::Index columns() const { return columns_; }

    // What one term keeps of the background: gate results and contributions of every row.
    struct TermBackground {
        std::vector<Eigen::Index> gated;   // positions in the term's features
        std::vector<Eigen::Index> linear;  // positions in the term's features
        std::vector<std::uint8_t> passes;  // passes[k · n + i]: row i passes gate k
        Eigen::MatrixXd contributions;     // (linear × n): column i holds row i's contributions
        Eigen::VectorXd base_sums;         // intercept + Σ contributions of each row
        std::vector<char> finite;          // the row's sum and contributions are finite
    };

private:
    std::vector<GatedTerm> terms_;
    std::vector<TermBackground> backgrounds_;
    Eigen::Index rows_ = 0;
    Eigen::Index columns_ = 0;
};

}  // namespace korva_free::shapley

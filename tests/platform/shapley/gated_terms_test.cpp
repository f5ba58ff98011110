// The explainer of sums of gated terms against the enumeration of every coalition over the whole
// background, on small hand-made sums: gates alone, slopes alone, both, clipping finishes, a
// contribution that is not finite, and a term too large to enumerate (sampled, still adding up).
#include "platform/shapley/gated_terms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "korva_free/errors.hpp"
#include "platform/shapley/coalition_game.hpp"
#include "platform/shapley/estimators.hpp"
#include "shapley_support.hpp"

namespace {

using korva_free::shapley::GatedTerm;
using korva_free::shapley::GatedTermsExplainer;

constexpr double kInf = std::numeric_limits<double>::infinity();

// An infinite value lands on a bound, as clamp(inf, -1, 1) is 1, so a clipped term stays finite
// even when one contribution is not.
double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The threshold itself passes only with below set. Two gates on one column with the same threshold
// and opposite flags therefore split the numbers with no gap and no overlap. The lambda captures
// by copy, so it outlives this call.
GatedTerm::Feature gate(Eigen::Index column, double threshold, bool below) {
    return {.column = column, .passes = [threshold, below](double v) { return below ? v <= threshold : v > threshold; }};
}

// No passes function is set, so such a feature adds to the sum but can never close its term.
GatedTerm::Feature slope(Eigen::Index column, double s) {
    return {.column = column, .contribution = [s](double v) { return s * v; }};
}

// The sum's value on one row, straight from its definition.
double evaluate(const std::vector<GatedTerm>& terms, const Eigen::VectorXd& row) {
    double total = 0.0;
    for (const GatedTerm& term : terms) {
        bool open = true;
        double sum = term.intercept;
        for (const GatedTerm::Feature& f : term.features) {
            // One failed gate closes the whole term, intercept included. The sum goes on being
            // built but is then dropped.
            if (f.passes && !f.passes(row(f.column))) open = false;
            if (f.contribution) sum += f.contribution(row(f.column));
        }
        // The finish is applied after the intercept and all contributions are summed. The term's
        // offset and slope are not read here, so the reference value depends on the finish alone.
        if (open) total += term.finish ? term.finish(sum) : sum;
    }
    return total;
}

Eigen::VectorXd enumerated(const std::vector<GatedTerm>& terms, const Eigen::MatrixXd& background,
                           const Eigen::VectorXd& row) {
    // Turns the terms into a plain prediction function, so the reference knows nothing of gates or
    // slopes. The terms are captured by reference, which holds because the game is built and used
    // up before this function returns.
    const korva_free::shapley::PredictFunction predict = [&terms](const Eigen::MatrixXd& rows) {
        Eigen::VectorXd out(rows.rows());
        for (Eigen::Index i = 0; i < rows.rows(); ++i) out(i) = evaluate(terms, rows.row(i).transpose());
        return out;
    };
    // All columns take part, including those no term reads; these must come out as 0 in both
    // calculations.
    std::vector<Eigen::Index> all(static_cast<std::size_t>(row.size()));
    std::iota(all.begin(), all.end(), Eigen::Index{0});
    return korva_free::shapley::exact_values(korva_free::shapley::CoalitionGame(
        predict, background, korva_free::shapley::mean_prediction(predict(background)), row, all));
}

struct Case {
    const char* name;
    std::vector<GatedTerm> terms;
};

std::vector<Case> cases() {
    // The bounds are copied into the returned lambda, since the finish is called long after this
    // function has ended.
    const auto clipped = [](double lo, double hi) { return [lo, hi](double t) { return clamp(t, lo, hi); }; };
    // In the split, the two gates on column 0 open one leaf per row, and that column also has a
    // slope in the second leaf. In the blended case offset and slope repeat the straight part of
    // the finish: a sum of 0.5 gives 0.4 + 0.3 = 0.7, while 2 gives 1.6 and is clipped to 1.
    return {
        {"gates_only", {GatedTerm{.features = {gate(0, 0.1, true), gate(2, -0.3, false)}, .intercept = 1.5}}},
        {"slopes_only", {GatedTerm{.features = {slope(1, 2.0), slope(3, -0.5)}, .intercept = 0.2}}},
        {"a_split_with_two_linear_leaves",
         {GatedTerm{.features = {gate(0, 0.0, true), slope(1, 1.0), slope(2, -2.0)}, .intercept = 0.5},
          GatedTerm{.features = {gate(0, 0.0, false), slope(0, 3.0), slope(3, 1.0)}, .intercept = -0.5}}},
        {"gated_feature_with_a_slope",
         {GatedTerm{.features = {{.column = 1,
                                  .passes = [](double v) { return v > -0.5; },
                                  .contribution = [](double v) { return 1.5 * v; }},
                                 gate(2, 0.4, true), slope(3, 0.7)}}}},
        {"clipped", {GatedTerm{.features = {gate(0, 0.5, true), slope(1, 2.0), slope(2, 1.0), slope(3, -1.0)},
                               .finish = clipped(-0.8, 0.6)}}},
        {"blended_and_clipped",
         {GatedTerm{.features = {gate(3, 0.0, false), slope(0, 1.0), slope(1, 1.0), slope(2, 1.0)},
                    .intercept = 0.1,
                    .finish = [](double t) { return clamp(0.4 + 0.6 * t, -0.5, 1.0); },
                    .offset = 0.4,
                    .slope = 0.6}}},
        {"infinite_contribution_clipped_away",
         {GatedTerm{.features = {gate(0, 0.0, true), slope(1, 1.0),
                                 {.column = 2, .contribution = [](double v) { return v > 1.2 ? kInf : v; }}},
                    .finish = clipped(-1.0, 1.0)}}},
    };
}

TEST(GatedTerms, EqualTheEnumerationOfEveryCoalition) {
    const Eigen::MatrixXd background = korva_test::shapley::uniform_rows(40, 4, 5);
    const Eigen::MatrixXd profiles = korva_test::shapley::uniform_rows(4, 4, 6);
    for (const Case& c : cases()) {
        // One explainer serves all four rows, so anything left over from an earlier row would show
        // as a wrong value in a later one.
        const GatedTermsExplainer explainer(c.terms, background);
        for (Eigen::Index r = 0; r < profiles.rows(); ++r) {
            const Eigen::VectorXd row = profiles.row(r).transpose();
            const korva_free::shapley::TermValues got = explainer.explain(row);
            const Eigen::VectorXd want = enumerated(c.terms, background, row);
            // No term here has more than four features, far below the limit of sixteen, so each
            // must be worked out exactly.
            EXPECT_FALSE(got.sampled) << c.name;
            for (Eigen::Index j = 0; j < 4; ++j) EXPECT_NEAR(got.values(j), want(j), 1e-12) << c.name << " " << r << " " << j;
        }
    }
}

// 18 slopes under one clipping finish: the clipped part is sampled, the rest stays exact, and the
// values still add up from the mean prediction to the row's own.
TEST(GatedTerms, ATermWithMoreThanSixteenFeaturesIsSampledAndStillAddsUp) {
    const Eigen::Index p = 18;
    GatedTerm term{.intercept = 0.1, .finish = [](double t) { return clamp(t, -0.6, 0.6); }};
    // The slopes repeat 0.05, 0.10, 0.15, 0.20, 0.25 along the columns, so the features differ in
    // weight.
    for (Eigen::Index j = 0; j < p; ++j) term.features.push_back(slope(j, 0.05 * static_cast<double>(j % 5 + 1)));
    const std::vector<GatedTerm> terms{term};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    Eigen::MatrixXd background(12, p);
    // The background is filled before the row from the same generator; swapping the two fills
    // would change the numbers in both.
    for (double& v : background.reshaped()) v = unit(rng);
    Eigen::VectorXd row(p);
    for (double& v : row) v = unit(rng);
    const korva_free::shapley::TermValues got = GatedTermsExplainer(terms, background).explain(row);
    EXPECT_TRUE(got.sampled);
    Eigen::VectorXd predictions(background.rows());
    for (Eigen::Index i = 0; i < background.rows(); ++i) predictions(i) = evaluate(terms, background.row(i).transpose());
    // Tight even though sampled: along each order the steps from the background to the row cancel
    // in between, leaving only the two ends.
    EXPECT_NEAR(got.values.sum(), evaluate(terms, row) - predictions.mean(), 1e-12);
    // Enumerating 18 features means 2^18 = 262144 coalitions over 12 rows, about 3.1 million
    // evaluations, so the background has to stay small.
    const Eigen::VectorXd want = enumerated(terms, background, row);
    // The next check allows 5% of the largest value, which would say little if all the values were
    // close to 0.
    ASSERT_GT(want.cwiseAbs().maxCoeff(), 0.05);
    EXPECT_LT((got.values - want).cwiseAbs().maxCoeff(), 0.05 * want.cwiseAbs().maxCoeff());
}

TEST(GatedTerms, RejectsWhatItCannotRead) {
    EXPECT_THROW(GatedTermsExplainer({}, Eigen::MatrixXd(0, 3)), korva_free::ValueError);
    // The slope reads column 4, but three columns allow only 0 to 2. This is refused on
    // construction, before a row could be indexed out of range.
    EXPECT_THROW(GatedTermsExplainer({GatedTerm{.features = {slope(4, 1.0)}}}, Eigen::MatrixXd::Zero(2, 3)),
                 korva_free::ValueError);
    const GatedTermsExplainer explainer({GatedTerm{.features = {slope(1, 1.0)}}}, Eigen::MatrixXd::Zero(2, 3));
    // The term reads only column 1, which a row of two values does have. The length must still
    // match the background's three columns.
    EXPECT_THROW(explainer.explain(Eigen::VectorXd::Zero(2)), korva_free::ValueError);
}

}  // namespace

// The similarity of two profiles and the ranking of their feature differences against numpy, pandas
// and scikit-learn's scalers (tools/reference/compare_similarity_cases.py), and the similarity's
// label and rounding rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "compare_fixture.hpp"
#include "explain/compare/feature_differences.hpp"
#include "explain/compare/profile_similarity.hpp"
#include "support/fixture_reader.hpp"

namespace {

using namespace korva_free;
using korva_free::explain::ComparisonInputs;

// The file is read on the first call and kept for the rest of the run, so the many lookups below
// do not parse it again. The returned reference stays valid throughout.
const korva_test::Fixture& fixture() {
    static const korva_test::Fixture fx =
        korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/explain/compare/similarity.txt");
    return fx;
}

// Fits the regressor on the reference data with the given scaling. Cross-validation is switched
// off and the depth is limited to 1, since the tests need the fitted scaling and not a tuned
// model.
KORVARegressor fitted_on_fixture(const std::string& scaling) {
    const Eigen::MatrixXd X = fixture().matrix("X");
    std::vector<Column> columns;
    for (Eigen::Index j = 0; j < X.cols(); ++j) columns.push_back(Column::real("v" + std::to_string(j), X.col(j)));
    KORVARegressor model({.max_depth = 1, .scaling = scaling, .CV = "none", .verboseCV = 0});
    std::ostringstream quiet;
    const Eigen::VectorXd y = fixture().vector("y");
    model.fit(Table(columns), Series(std::vector<double>(y.begin(), y.end()), "y"));
    return model;
}

// Reads a list of feature positions in stored order. A token that does not start with a number
// makes std::stol throw, which fails the test instead of yielding a wrong index.
std::vector<Eigen::Index> integers(const std::string& key) {
    std::vector<Eigen::Index> out;
    for (const std::string& t : fixture().tokens(key)) out.push_back(std::stol(t));
    return out;
}

// Looks up both profiles by the pair's prefix and opens a comparison in summary mode. The share of
// the differences to explain defaults to 1.0, which suits the similarity test; the ranking test
// passes its own.
ComparisonInputs inputs(const KORVARegressor& model, const std::string& pair, double prop_explained = 1.0) {
    std::ostringstream quiet;
    const Eigen::VectorXd x1 = fixture().vector(pair + "_x1"), x2 = fixture().vector(pair + "_x2");
    ComparisonInputs c =
        explain::open_comparison(model, model, x1, x2, {.mode = "summary", .prop_explained = prop_explained}, quiet);
    // The stream is local to this function while the inputs are returned, so keeping the pointer
    // would leave it dangling.
    c.out = nullptr;  // the measures read here write nothing
    return c;
}

TEST(SimilarityReference, LabelPercentageAndNamedFeaturesAgreeWithNumpy) {
    const KORVARegressor model = fitted_on_fixture("RobS");
    const long pairs = fixture().integer("pairs");
    // Pins the number of reference pairs. Without it, a count of 0 in the fixture would let the
    // loop pass without checking anything.
    ASSERT_EQ(pairs, 50);
    for (long i = 0; i < pairs; ++i) {
        const std::string pair = "pair" + std::to_string(i);
        const ComparisonInputs c = inputs(model, pair);
        const explain::ProfileSimilarity s = explain::measure_similarity(c);
        // The fixture stores labels with underscores in place of spaces, so "Very_high" becomes
        // "Very high" before comparing.
        std::string label = fixture().text(pair + "_label");
        std::replace(label.begin(), label.end(), '_', ' ');
        EXPECT_EQ(s.sim_qualitative, label) << pair;
        EXPECT_NEAR(s.cos_sim_perc, fixture().number(pair + "_perc"), 1e-12) << pair;
        // Checks the rounded percentage through the displayed text, next to the unrounded value
        // compared above. The bar in front of the bracket is left to the test of labels and bars.
        const std::string text = explain::sim_final(s.cos_sim_perc).first;
        EXPECT_NE(text.find("(" + label + ", " + fixture().tokens(pair + "_rounded")[0] + "%)"), std::string::npos)
            << pair << ": " << text;
        EXPECT_EQ(static_cast<long>(*s.closest_feat_ix), fixture().integer(pair + "_closest")) << pair;
        EXPECT_EQ(static_cast<long>(*s.furthest_feat_ix), fixture().integer(pair + "_furthest")) << pair;
    }
}

// Fits once for each scaling and then goes through every pair with three shares. The scaling
// matters because it sets the units in which differences of unlike features are ranked.
TEST(SimilarityReference, RankedFeatureDifferencesAgreeWithScikitLearnsScalers) {
    for (const std::string scaling : {"robs", "stds", "minmaxs"}) {
        const KORVARegressor model = fitted_on_fixture(scaling);
        ASSERT_EQ(model.scaling, scaling);
        for (long i = 0; i < fixture().integer("pairs"); ++i) {
            const std::string pair = "pair" + std::to_string(i);
            // The share is given as text and as a number: the text forms the fixture key, the
            // number goes into the comparison.
            for (const auto& [name, share] : {std::pair{"1", 1.0}, std::pair{"0.5", 0.5}, std::pair{"0.8", 0.8}}) {
                const std::string key = pair + "_" + scaling + "_" + name;
                const explain::KeptDifferences kept = explain::kept_differences(inputs(model, pair, share));
                // The order of the kept features is compared as well as their membership, so a
                // wrong ranking fails even when the same features are kept.
                EXPECT_EQ(kept.selection.kept(), integers(key + "_kept")) << key;
                EXPECT_EQ(kept.explained_diff, fixture().number(key + "_explained")) << key;
            }
        }
    }
}

// The label follows from the unrounded percentage, the text from the rounded one: 94.6 is "High"
// although it prints 95%, and 19.99 is "Very low" although it prints 20%. The limits 95, 80 and 20
// belong to the higher label. Halves round to even, so 79.5 prints 80 and 62.5 prints 62. Values
// outside 0 to 100 are brought to the nearest end.
TEST(ProfileSimilarity, LabelsBarsAndRounding) {
    struct Case {
        double perc;
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        {99.0, "▰▰▰▰ (Very high, 99%)", "Very high"},
        {95.0, "▰▰▰▰ (Very high, 95%)", "Very high"},
        {94.6, "▰▰▰▱ (High, 95%)", "High"},
        {80.0, "▰▰▰▱ (High, 80%)", "High"},
        {79.5, "▰▰▱▱ (Moderate, 80%)", "Moderate"},
        {62.5, "▰▰▱▱ (Moderate, 62%)", "Moderate"},
        {20.0, "▰▱▱▱ (Low, 20%)", "Low"},
        {19.99, "▱▱▱▱ (Very low, 20%)", "Very low"},
        {0.0, "▱▱▱▱ (Very low, 0%)", "Very low"},
        {-3.0, "▱▱▱▱ (Very low, 0%)", "Very low"},
        {120.0, "▰▰▰▰ (Very high, 100%)", "Very high"},
    };
    for (const Case& c : cases) {
        const auto [text, label] = explain::sim_final(c.perc);
        EXPECT_EQ(text, c.text) << c.perc;
        EXPECT_EQ(label, c.label) << c.perc;
    }
}

// Directions are measured from the midpoint 0.5 of each coordinate. 0.8 and 0.9 become 0.3 and
// 0.4, which point the same way and give 1; 0.2 becomes -0.3, the opposite way, and gives 0. (1,
// 0.5) and (0.5, 0) become (0.5, 0) and (0, -0.5), at a right angle, halfway between the two.
TEST(ProfileSimilarity, AngularSimilarityOfMappedVectors) {
    const auto v = [](std::initializer_list<double> x) {
        return Eigen::VectorXd(Eigen::Map<const Eigen::VectorXd>(x.begin(), static_cast<Eigen::Index>(x.size())));
    };
    EXPECT_DOUBLE_EQ(explain::angular_similarity(v({0.8}), v({0.9})), 1.0);            // same side of the midpoint
    EXPECT_DOUBLE_EQ(explain::angular_similarity(v({0.2}), v({0.9})), 0.0);            // opposite sides
    EXPECT_DOUBLE_EQ(explain::angular_similarity(v({1.0, 0.5}), v({0.5, 0.0})), 0.5);  // perpendicular
    EXPECT_EQ(explain::angular_similarity(v({0.5, 0.5}), v({0.9, 0.1})), 0.5);         // at the midpoint: no direction
    // A profile exactly at the midpoint has no angle to measure. The default result for it is 0.5,
    // and passing true as the third argument turns it into 0.
    EXPECT_EQ(explain::angular_similarity(v({0.5, 0.5}), v({0.9, 0.1}), true), 0.0);
}

}  // namespace

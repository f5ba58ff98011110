// The fast split search against the straightforward one at every node of depth-3 trees grown on
// seeded data sets with missing values and an encoded categorical column, and both against an
// independent numpy brute force (tools/reference/split_search_cases.py) at the root and depth 1.
#include <gtest/gtest.h>

#include <cmath>

#include "split_problem.hpp"
#include "support/fixture_reader.hpp"

namespace {

using korva_free::tree::BestSplit;
using korva_test::Fixture;

void expect_matches_numpy(const Fixture& fx, const std::string& prefix, const std::optional<BestSplit>& split) {
    const std::string where = fx.path() + " " + prefix;
    ASSERT_EQ(split.has_value(), fx.boolean(prefix + "_found")) << where;
    if (!split) return;
    EXPECT_EQ(split->split_type, fx.integer(prefix + "_type")) << where;
    EXPECT_EQ(split->feature_index, fx.integer(prefix + "_feature")) << where;
    EXPECT_EQ(split->threshold, fx.number(prefix + "_threshold")) << where;
    const double red = fx.number(prefix + "_SSE_red");
    EXPECT_NEAR(split->SSE_red, red, 1e-9 * std::abs(red)) << where;
    EXPECT_NEAR(split->R2_left, fx.number(prefix + "_R2_left"), 1e-9) << where;
    EXPECT_NEAR(split->R2_right, fx.number(prefix + "_R2_right"), 1e-9) << where;
}

// Runs both searches at every node that growth would search, recursing on the reference's split.
TEST(SplitSearchAgreement, FastEqualsReferenceAtEveryNodeAndNumpyAtTheTop) {
    const auto files = korva_test::fixture_files("split_search", "data_");
    ASSERT_GE(files.size(), 20u);
    korva_free::tree::SplitSearchStats total;
    for (const auto& path : files) {
        const Fixture fx = Fixture::load(path);
        korva_test::SplitProblem pr;
        const Eigen::MatrixXd X = fx.matrix("X");
        pr.dataset.resize(X.rows(), X.cols() + 1);
        pr.dataset << X, fx.vector("y");
        pr.settings = korva_test::settings_for(pr.dataset, static_cast<int>(fx.integer("catvar")), fx.vector("stat_vals"));
        int nodes = 0;
        std::vector<std::optional<BestSplit>> top;  // the root and its two children, in pre-order
        total += korva_test::compare_down(pr, path.filename().string(), [&](int depth, const std::optional<BestSplit>& s) {
            ++nodes;
            if (depth <= 1) top.push_back(s);
        });
        EXPECT_GE(nodes, 5) << path;
        ASSERT_EQ(top.size(), 3u) << path;
        expect_matches_numpy(fx, "root", top[0]);
        expect_matches_numpy(fx, "left", top[1]);
        expect_matches_numpy(fx, "right", top[2]);
    }
    std::cout << "candidates " << total.candidates << ", side fits " << total.side_fits << ", residual passes "
              << total.residual_passes << " visiting " << total.pass_rows
              << " rows, turbosolve sides " << total.exact_sides << ", rescored " << total.exact_candidates
              << ", max error ratio " << total.max_error_ratio << "\n";
}

}  // namespace

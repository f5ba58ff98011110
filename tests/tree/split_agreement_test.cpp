// The fast split search against the straightforward one at every node of depth-3 trees grown on
// seeded data sets with missing values and an encoded categorical column, and both against an
// independent numpy brute force (tools/reference/split_search_cases.py) at the root and depth 1.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "split_problem.hpp"
#include "support/fixture_reader.hpp"

namespace {

using korva_free::tree::BestSplit;
using korva_free::tree::SortedIndex;
using korva_test::Fixture;
using korva_test::SearchRun;

// Equal shapes and cells, a missing cell matching a missing cell.
bool same_cells(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    return ((a.array() == b.array()) || (a.array().isNaN() && b.array().isNaN())).all();
}

void expect_same_split(const SearchRun& fast, const SearchRun& ref, const std::string& where) {
    ASSERT_EQ(fast.split.has_value(), ref.split.has_value()) << where;
    EXPECT_EQ(fast.printed, ref.printed) << where;
    EXPECT_LT(fast.stats.max_error_ratio, 1.0) << where;
    if (!ref.split) return;
    const BestSplit &f = *fast.split, &r = *ref.split;
    EXPECT_EQ(f.feature_index, r.feature_index) << where;
    EXPECT_EQ(f.split_type, r.split_type) << where;
    EXPECT_EQ(f.threshold, r.threshold) << where;
    EXPECT_EQ(f.SSE_red, r.SSE_red) << where;
    EXPECT_EQ(f.R2_left, r.R2_left) << where;
    EXPECT_EQ(f.R2_right, r.R2_right) << where;
    EXPECT_EQ(f.indices_left, r.indices_left) << where;
    EXPECT_EQ(f.indices_right, r.indices_right) << where;
    EXPECT_EQ(f.betas, r.betas) << where;
    EXPECT_TRUE(same_cells(f.dataset_left, r.dataset_left)) << where;
    EXPECT_TRUE(same_cells(f.dataset_right, r.dataset_right)) << where;
}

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

struct Grown {
    int nodes = 0;
    std::vector<std::optional<BestSplit>> root_and_children;  // depth 0 and depth 1, in pre-order
};

// Runs both searches at every node that growth would search, recursing on the reference's split.
TEST(SplitSearchAgreement, FastEqualsReferenceAtEveryNodeAndNumpyAtTheTop) {
    const auto files = korva_test::fixture_files("split_search", "data_");
    ASSERT_GE(files.size(), 20u);
    korva_free::tree::SplitSearchStats total;
    for (const auto& path : files) {
        const Fixture fx = Fixture::load(path);
        const Eigen::MatrixXd X = fx.matrix("X");
        const Eigen::VectorXd y = fx.vector("y");
        Eigen::MatrixXd ref_ds(X.rows(), X.cols() + 1);
        ref_ds << X, y;
        const auto settings = korva_test::settings_for(ref_ds, static_cast<int>(fx.integer("catvar")), fx.vector("stat_vals"));
        const SortedIndex sorted = korva_free::tree::sorted_index(ref_ds);
        Grown grown;
        std::function<void(const Eigen::MatrixXd&, const std::vector<Eigen::Index>&, int, double)> grow =
            [&](const Eigen::MatrixXd& ds, const std::vector<Eigen::Index>& rows, int depth, double r2) {
                if (!(ds.rows() > 6 && depth < settings.max_depth && r2 < settings.stoppingR2)) return;
                const SearchRun fast = korva_test::run_fast(settings, sorted, ds, rows, ref_ds, false, depth);
                const SearchRun ref = korva_test::run_reference(settings, sorted, ds, rows, ref_ds, false, depth);
                ++grown.nodes;
                total += fast.stats;
                expect_same_split(fast, ref, path.filename().string() + " depth " + std::to_string(depth));
                if (depth <= 1) grown.root_and_children.push_back(ref.split);
                if (!ref.split || !(ref.split->SSE_red > 0.0)) return;
                grow(ref.split->dataset_left, ref.split->indices_left, depth + 1, ref.split->R2_left);
                grow(ref.split->dataset_right, ref.split->indices_right, depth + 1, ref.split->R2_right);
            };
        std::vector<Eigen::Index> all(static_cast<std::size_t>(ref_ds.rows()));
        std::iota(all.begin(), all.end(), Eigen::Index{0});
        grow(ref_ds, all, 0, 0.0);
        EXPECT_GE(grown.nodes, 5) << path;
        ASSERT_EQ(grown.root_and_children.size(), 3u) << path;
        expect_matches_numpy(fx, "root", grown.root_and_children[0]);
        expect_matches_numpy(fx, "left", grown.root_and_children[1]);
        expect_matches_numpy(fx, "right", grown.root_and_children[2]);
    }
    std::cout << "candidates " << total.candidates << ", side fits " << total.side_fits << ", residual passes "
              << total.residual_passes << ", turbosolve sides " << total.exact_sides << ", rescored "
              << total.exact_candidates << ", max error ratio " << total.max_error_ratio << "\n";
}

}  // namespace

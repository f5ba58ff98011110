// The public description-length pruning: the model's truncation settings and fitted bounds reach the
// tree's pruning, and inconsistent sizes are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "support/fixture_reader.hpp"
#include "tree/mdl_pruning.hpp"

namespace {

using namespace korva_free;

// Checks that pruning a leaf through the model object equals calling the tree's own routine with
// the same numbers, and that mismatched sizes throw. One leaf is read from a fixture: its row and
// column counts come from the matrix and its bounds and sigmas from its target vector, so the
// input agrees with itself. Both coefficient vectors start out equal. Each test builds a new copy
// and then changes either the model's settings or one size.
MDLPruningInput reference_input() {
    const auto fx = korva_test::Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) /
                                              "tree/mdl_pruning/noise_slopes_dropped.txt");
    MDLPruningInput in;
    for (const std::string& t : fx.tokens("cols_ix")) in.cols_ix.push_back(std::stoi(t));
    in.leaf_betas = in.leaf_betas_orig = fx.vector("leaf_betas");
    in.leaf_Y_hat = fx.vector("leaf_Y_hat");
    in.leaf_SSE = fx.number("leaf_SSE");
    in.leaf_X = fx.matrix("X");
    in.leaf_y = fx.vector("y");
    in.n = static_cast<int>(in.leaf_X.rows());
    in.p = static_cast<int>(in.leaf_X.cols());
    const Eigen::VectorXd list = fx.vector("trunc_list");
    in.trunc_list.assign(list.begin(), list.end());
    const tree::LeafSigmas s = tree::get_leaf_sigmas(in.leaf_y);
    in.leaf_Ymin = s.Ymin;
    in.leaf_Ymax = s.Ymax;
    in.leaf_sigma_YL = s.sigma_YL;
    in.leaf_sigma_YH = s.sigma_YH;
    in.SST = fx.number("SST");
    return in;
}

// Compares exactly, with no tolerance: both results come from the same inputs and settings, so
// even a difference in the last bit means that something was passed on differently.
void expect_same(const MDLPruningResult& a, const MDLPruningResult& b) {
    EXPECT_EQ(a.leaf_betas, b.leaf_betas);
    EXPECT_EQ(a.leaf_betas_orig, b.leaf_betas_orig);
    EXPECT_EQ(a.p_true, b.p_true);
    EXPECT_EQ(a.leaf_Y_hat, b.leaf_Y_hat);
    EXPECT_EQ(a.leaf_SSE, b.leaf_SSE);
    EXPECT_EQ(a.SSR, b.SSR);
}

TEST(PublicMDLPruning, PrunesWithTheModelsTruncationSettings) {
    const MDLPruningInput in = reference_input();
    // Initialised by position, so the order sigma_YL, sigma_YH, Ymin, Ymax has to follow the
    // struct's declaration; swapped numbers would still compile.
    const tree::LeafSigmas s{in.leaf_sigma_YL, in.leaf_sigma_YH, in.leaf_Ymin, in.leaf_Ymax};
    KORVARegressor model;
    model.min_samples_trunc = 100;  // every refit of this 60-row leaf then clips with t* = 999
    model.truncGlobal = true;
    // These bounds lie 0.3 inside the leaf's own range, so predictions held only to leaf_Ymin and
    // leaf_Ymax could fall outside them. The minimum and maximum checks below look for that.
    model.YLB_root0 = in.leaf_Ymin + 0.3;
    model.YUB_root0 = in.leaf_Ymax - 0.3;
    const tree::TruncationContext ctx{.min_samples_trunc = 100,
                                      .truncGlobal = true,
                                      .YLB_root0 = *model.YLB_root0,
                                      .YUB_root0 = *model.YUB_root0};
    const MDLPruningResult r = model.MDL_coef_pruning(in);
    expect_same(r, tree::MDL_coef_pruning(ctx, in.cols_ix, in.leaf_betas, in.leaf_betas_orig, in.leaf_Y_hat,
                                          in.leaf_SSE, in.leaf_X, in.leaf_y, in.trunc_list, s, std::nullopt,
                                          std::nullopt, in.SST));
    EXPECT_GE(r.leaf_Y_hat.minCoeff(), *model.YLB_root0);
    EXPECT_LE(r.leaf_Y_hat.maxCoeff(), *model.YUB_root0);
    EXPECT_EQ(KORVARegressor().MDL_coef_pruning(in).p_true, 1);  // the noise slopes go
}

TEST(PublicMDLPruning, RefusesSizesThatDisagreeWithTheMatrix) {
    MDLPruningInput in = reference_input();
    in.n += 1;
    EXPECT_THROW(KORVARegressor().MDL_coef_pruning(in), ValueError);
    in = reference_input();
    // Here n matches the matrix again and only the target is one value short, so the two refusals
    // are tested apart.
    in.leaf_y.conservativeResize(in.n - 1);
    EXPECT_THROW(KORVARegressor().MDL_coef_pruning(in), ValueError);
}

}  // namespace

// Sarvo's fixed rules: solver choice by problem size, fold-count rewrite, relaxation grid and
// tolerances, and the parameter protocol.
#include <gtest/gtest.h>

#include <cmath>

#include "estimators/estimator_folds.hpp"
#include "estimators/sarvo/sarvo_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/sarvo.hpp"
#include "korva_free/warnings.hpp"
#include "support/lcg.hpp"

namespace {

using korva_free::Sarvo;
using korva_free::SarvoSolverChoice;
using Path = SarvoSolverChoice::Path;

// A small regression problem with a clear signal in the first two columns.
void make_problem(Eigen::Index n, Eigen::Index p, Eigen::MatrixXd& X, Eigen::VectorXd& y, unsigned seed = 7) {
    X.resize(n, p);
    y.resize(n);
    korva_test::Lcg rng(seed, 1103515245u, 12345u);
    // Drops the low eight bits, then maps a remainder of 0 to 19999 onto -1.0 to 0.9999 in steps
    // of 0.0001; 15000, for example, gives 0.5.
    auto next = [&rng] { return static_cast<double>((rng.next() >> 8) % 20000) / 10000.0 - 1.0; };
    for (Eigen::Index i = 0; i < n; ++i) {
        // Column scales repeat as 1, 2, 3, so the features do not share one variance.
        for (Eigen::Index j = 0; j < p; ++j) X(i, j) = next() * (1.0 + static_cast<double>(j % 3));
        // The guard keeps the access to column 1 in range when p is 1. The constant 3.0 gives the
        // fit an intercept to find.
        y(i) = 2.0 * X(i, 0) - (p > 1 ? 1.5 * X(i, 1) : 0.0) + 0.1 * next() + 3.0;
    }
}

struct SolverCase {
    const char* name;
    Eigen::Index n, p;
    double l1_ratio;
    Path expected;
};

// The choice does not move one way with the number of rows. At 100 columns and an l1_ratio of
// 0.95, 95 rows give coordinate descent, 100 the working set and 105 coordinate descent again.
// Inside that band the ratio must exceed 0.3 and the rows stay below 350; in the wide case of 60
// rows even a ratio of 0.1 keeps the working set.
TEST(SarvoSolverChoice, FollowsTheSizeRules) {
    const SolverCase cases[] = {
        {"p49_any_n_wide", 5, 49, 0.95, Path::coordinate_descent},
        {"p49_square", 49, 49, 0.95, Path::coordinate_descent},
        {"p50_square", 50, 50, 0.95, Path::working_set},
        {"band_lower_edge_excluded", 95, 100, 0.95, Path::coordinate_descent},
        {"band_upper_edge_excluded", 105, 100, 0.95, Path::coordinate_descent},
        {"square_lasso_like", 100, 100, 0.95, Path::working_set},
        {"square_l1_exactly_0_3", 100, 100, 0.3, Path::coordinate_descent},
        {"square_ridge_like", 100, 100, 0.1, Path::coordinate_descent},
        {"square_350_rows", 350, 350, 0.95, Path::coordinate_descent},
        {"square_349_rows", 349, 350, 0.95, Path::working_set},
        {"wide_any_l1", 60, 100, 0.1, Path::working_set},
        {"tall", 1000, 100, 0.95, Path::coordinate_descent},
    };
    for (const auto& c : cases) {
        Sarvo model({.l1_ratio = c.l1_ratio});
        const SarvoSolverChoice choice = model.get_solver(c.n, c.p);
        EXPECT_EQ(choice.path, c.expected) << c.name;
        // Coordinate descent validates its input; the working set runs the pruned squared-error family.
        EXPECT_EQ(choice.check_input, c.expected == Path::coordinate_descent) << c.name;
        EXPECT_EQ(choice.prune, c.expected == Path::working_set) << c.name;
    }
}

TEST(SarvoFoldCount, RewrittenForSmallSamplesAndKeptAfterwards) {
    struct Case {
        Eigen::Index n;
        int expected;
    };
    // All pairs follow half the rows, rounded down, held between 2 and the requested 5: 3 rows
    // give 1, raised to 2; 7 give 3; 12 give 6, cut to 5.
    const Case cases[] = {{3, 2}, {4, 2}, {5, 2}, {7, 3}, {9, 4}, {10, 5}, {12, 5}};
    korva_free::SilenceWarnings quiet({korva_free::WarningCategory::Convergence});  // one-row training folds
    for (const auto& c : cases) {
        EXPECT_EQ(korva_free::learn::allowed_fold_count(5, c.n), c.expected) << "n = " << c.n;
        Eigen::MatrixXd X;
        Eigen::VectorXd y;
        make_problem(c.n, 2, X, y);
        for (bool relax : {true, false}) {
            Sarvo model({.relax = relax});
            model.fit(X, y);
            // The fit writes the lowered count into the public parameter itself, so get_params
            // reports it as if the caller had set it.
            EXPECT_EQ(model.cv_n_folds, c.expected) << "n = " << c.n << " relax " << relax;
            EXPECT_EQ(model.get_params().at("cv_n_folds"), korva_free::Value(c.expected));
        }
    }
    // The lowered count is never restored: a later fit on more rows keeps it.
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    Sarvo model;
    // Seven rows lower the default 5 to 3. Forty rows would allow 5, but the second fit starts
    // from the stored 3, so the order of the two fits matters.
    make_problem(7, 2, X, y);
    model.fit(X, y);
    make_problem(40, 2, X, y);
    model.fit(X, y);
    EXPECT_EQ(model.cv_n_folds, 3);
}

TEST(SarvoRelaxationGrid, SizeAndTolerancesByProblemShape) {
    struct Case {
        const char* name;
        Eigen::Index n, p;
        std::optional<double> tol;
        int size;
        double first_after_one, last, main_tol, cv_tol;
    };
    // Without a tol, the main tolerance is 1e-4 and the one for cross-validation 1e-3, or 1e-4 on
    // the six-value grid. A given tol is used as it is for cross-validation, while the main fit
    // caps it at 1e-4: 1e-2 becomes 1e-4, and 1e-5 stays.
    const Case cases[] = {
        {"very_wide", 10, 200, std::nullopt, 6, 0.9675, 0.8377, 1e-4, 1e-4},
        {"very_wide_clipped_to_one", 4, 100, std::nullopt, 6, 1.0, 1.0, 1e-4, 1e-4},
        {"exactly_15_times", 30, 450, std::nullopt, 11, 0.9, 1e-9, 1e-4, 1e-3},
        {"just_over_15_times", 30, 451, std::nullopt, 6, NAN, NAN, 1e-4, 1e-4},
        {"loose_tol", 100, 10, 1e-2, 11, 0.9, 1e-9, 1e-4, 1e-2},
        {"tight_tol", 100, 10, 1e-5, 11, 0.9, 1e-9, 1e-5, 1e-5},
        {"tight_tol_wide", 10, 200, 1e-5, 6, 0.9675, 0.8377, 1e-5, 1e-5},
    };
    for (const auto& c : cases) {
        const auto s = korva_free::estimators::relaxation_settings(c.n, c.p, c.tol);
        // The size must hold before the grid is indexed at c.size - 1 below.
        ASSERT_EQ(s.theta_grid.size(), c.size) << c.name;
        EXPECT_EQ(s.theta_grid(0), 1.0) << c.name;
        // NAN in the table means that only size, order and tolerances are checked for that case.
        if (!std::isnan(c.first_after_one)) {
            EXPECT_NEAR(s.theta_grid(1), c.first_after_one, 1e-4) << c.name;
            EXPECT_NEAR(s.theta_grid(c.size - 1), c.last, 1e-4) << c.name;
        }
        for (Eigen::Index t = 1; t < s.theta_grid.size(); ++t) {
            // Equal neighbours are allowed because clipping can turn the whole grid into ones.
            EXPECT_LE(s.theta_grid(t), s.theta_grid(t - 1)) << c.name;
        }
        EXPECT_EQ(s.main_tol, c.main_tol) << c.name;
        EXPECT_EQ(s.cv_tol, c.cv_tol) << c.name;
    }
    // The standard grid ends at 1e-9 exactly, and its inner values are numpy's linspace values.
    const auto standard = korva_free::estimators::relaxation_settings(100, 10, std::nullopt);
    // The 1e-4 tolerance above cannot tell 1e-9 from 0, hence the exact check.
    EXPECT_EQ(standard.theta_grid(10), 1e-9);
    // This is 1 - 9 * 0.1 in doubles, so the inner values belong to a grid from 1 to 0 whose last
    // point alone is replaced. A grid running down to 1e-9 would give about 0.1000000009 here.
    EXPECT_EQ(standard.theta_grid(9), 0.09999999999999998);
}

TEST(SarvoRelaxationGrid, WrittenByARelaxedFitOnly) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(30, 4, X, y);
    // A tol of 1e-2 makes the two stored tolerances differ, so swapping them would be noticed.
    Sarvo relaxed({.tol = 1e-2});
    relaxed.fit(X, y);
    ASSERT_TRUE(relaxed.n_thetas.has_value());
    EXPECT_EQ(*relaxed.n_thetas, 11);
    EXPECT_EQ(relaxed.theta_grid->size(), 11);
    EXPECT_EQ(*relaxed.main_tol_, 1e-4);
    EXPECT_EQ(*relaxed.cv_tol_, 1e-2);
    EXPECT_EQ(*relaxed.n_samples, 30);
    EXPECT_EQ(*relaxed.n_features, 4);

    Sarvo plain({.relax = false});
    plain.fit(X, y);
    // True if at least one of the four is set; a plain fit must leave them all empty but still
    // record the data size.
    EXPECT_FALSE(plain.n_thetas || plain.theta_grid || plain.main_tol_ || plain.cv_tol_);
    EXPECT_EQ(*plain.n_samples, 30);
}

TEST(SarvoParams, GetParamsReportsSixEntriesInOrder) {
    const Sarvo model;
    const korva_free::ValueDict params = model.get_params();
    std::vector<std::string> keys;
    // Keys are collected in iteration order, so the comparison below checks the order as well as
    // the names. TS and verbose can be set but are not reported.
    for (const auto& [k, v] : params) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"l1_ratio", "relax", "n_alphas", "cv_n_folds", "se_mult", "tol"}));
    EXPECT_EQ(params.at("l1_ratio").repr(), "0.95");
    EXPECT_EQ(params.at("relax").repr(), "True");
    EXPECT_EQ(params.at("n_alphas").repr(), "50");
    EXPECT_EQ(params.at("cv_n_folds").repr(), "5");
    EXPECT_EQ(params.at("se_mult").repr(), "1");
    EXPECT_TRUE(params.at("tol").is_none());
    EXPECT_FALSE(model.coef_ || model.intercept_ || model.lambda_star_idx_ || model.theta_star_);
}

TEST(SarvoParams, SetParamsAssignsInOrderAndChecksNames) {
    Sarvo model;
    korva_free::ValueDict change;
    // The entries are given in another order than get_params uses, and two of them are parameters
    // it leaves out.
    change["verbose"] = 0;
    change["TS"] = true;
    change["tol"] = 1e-3;
    change["se_mult"] = 0.5;
    Sarvo& same = model.set_params(change);
    // Returning the same object, not a copy, is what lets calls be chained.
    EXPECT_EQ(&same, &model);
    EXPECT_EQ(model.verbose, 0);
    EXPECT_TRUE(model.TS);
    EXPECT_EQ(model.tol, 1e-3);
    EXPECT_EQ(model.get_params().size(), 6u);
    // The multiplier takes a fraction here, although its default prints as a whole number.
    EXPECT_EQ(model.get_params().at("se_mult").repr(), "0.5");
    EXPECT_EQ(model.get_params().at("tol").repr(), "0.001");

    korva_free::ValueDict back;
    // An empty Value stands for None and clears the optional, which brings back the default
    // tolerances.
    back["tol"] = korva_free::Value();
    model.set_params(back);
    EXPECT_FALSE(model.tol.has_value());

    korva_free::ValueDict unknown;
    // An unknown name is a ValueError, while a known name with a value of the wrong kind is a
    // TypeError; callers can tell the two apart.
    unknown["alpha"] = 1.0;
    EXPECT_THROW(model.set_params(unknown), korva_free::ValueError);
    korva_free::ValueDict wrong_kind;
    wrong_kind["n_alphas"] = "many";
    EXPECT_THROW(model.set_params(wrong_kind), korva_free::TypeError);
}

}  // namespace

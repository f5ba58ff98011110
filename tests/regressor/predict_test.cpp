// The facade's prediction forms hand the model to the prediction subsystem and keep the new
// out-of-distribution list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korva_free/korva_regressor.hpp"
#include "support/capture_cout.hpp"

using namespace korva_free;

namespace {

// One split on x0 at 0 (type 2): the left leaf predicts 1 + 2·x0 from x0 alone, the right leaf -1.
void fit_by_hand(KORVARegressor& model) {
    auto left = std::make_unique<Node>();
    left->betas = Eigen::Vector2d(1.0, 2.0);
    left->p_true = 1;
    left->Fpval = 0.0;
    left->ybar = 0.0;
    left->yLB = -10.0;
    left->yUB = 10.0;
    left->nc_ix = std::vector<int>{0};
    left->X_node = Eigen::MatrixXd::Zero(2, 2);
    left->node_id = 2;
    auto right = std::make_unique<Node>(Node{.betas = Eigen::VectorXd::Constant(1, -1.0),
                                             .p_true = 0,
                                             .ybar = -1.0,
                                             .yLB = -10.0,
                                             .yUB = 10.0,
                                             .X_node = Eigen::MatrixXd::Zero(1, 2),
                                             .nc_ix = std::vector<int>{},
                                             .node_id = 3});
    model.root = std::make_unique<Node>(Node{
        .split_type = 2, .feature_index = 0, .threshold = 0.0, .left = std::move(left), .right = std::move(right)});
    model.p_root = 2;
    model.colnamesX = std::vector<std::string>{"x0", "x1"};
    model.YLB_root0 = -5.0;
    model.YUB_root0 = 5.0;
    model.max_depth = 1;
    model.scaling = "none";
}

TEST(FacadePredict, FormsDelegateAndTheTableFormsKeepTheOutOfRangeList) {
    KORVARegressor model;
    fit_by_hand(model);
    Eigen::MatrixXd X(3, 2);
    X << -1.0, 0.0, 2.0, 0.0, 0.0, 5.0;
    {
        korva_test::CaptureCout out;
        EXPECT_EQ(model.predict(X, {.OOD_info = true}), Eigen::Vector3d(-1.0, -1.0, 1.0));
    }
    EXPECT_EQ(model.OOD_prob_vector, (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_EQ(model.predict(Table::from_matrix(X, {"x0", "x1"})), Eigen::Vector3d(-1.0, -1.0, 1.0));
    EXPECT_TRUE(model.OOD_prob_vector.empty());

    // Rows and expressions.
    EXPECT_EQ(model.predict(Eigen::VectorXd(X.row(0).transpose())), -1.0);
    EXPECT_EQ(model.predict(X.row(2)), 1.0);
    EXPECT_EQ(model.predict(X.topRows(2)), Eigen::Vector2d(-1.0, -1.0));
    EXPECT_EQ(model.predict(Series(std::vector<double>{-1.0, 0.0})), -1.0);
    model.OOD_prob_vector = {0.5};
    EXPECT_EQ(model.predict(Eigen::Vector2d(-0.5, 0.0)), 0.0);
    EXPECT_EQ(model.OOD_prob_vector, std::vector<double>{0.5});  // rows leave it alone
}

// A numeric column holding words in some rows: fit reads them as missing values and fills them in the
// leaves; prediction of the same rows reads them the same way.
TEST(FacadePredict, TextInANumericColumnReadsAsFitReadIt) {
    std::vector<TextCell> x1;
    std::vector<double> x0, y;
    for (int i = 0; i < 120; ++i) {
        const double a = (i % 40) / 20.0 - 1.0, b = std::sin(i);
        x0.push_back(a);
        x1.push_back(i % 10 == 3 ? TextCell(std::string("n/a")) : TextCell(std::to_string(b)));
        y.push_back(a > 0 ? 2.0 * b : -b + 0.5 * a);
    }
    const Table X({Column::real("x0", x0), Column::text("x1", x1)});
    KORVARegressor model({.max_depth = 1, .CV = "none", .verboseCV = 0});
    {
        korva_test::CaptureCout quiet;
        model.fit(X, Series(y, "y"));
    }
    const Eigen::VectorXd fitted = model.df_Leaf_X_train_original_Y_Yhat->column("y_hat").to_vector();
    const Eigen::VectorXd predicted = model.predict(X);
    EXPECT_FALSE(predicted.array().isNaN().any());
    EXPECT_EQ(predicted, fitted);
    const Series row(Column::text("row", std::vector<TextCell>{x0[3], x1[3]}));
    EXPECT_EQ(model.predict(row), fitted[3]);
}

}  // namespace

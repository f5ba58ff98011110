// The facade's explanation forms hand the model to the explanation and keep its table of Shapley
// values; a report without a new table leaves the model's as it was.
#include <gtest/gtest.h>

#include "explain/explain_fixture.hpp"
#include "korva_free/korva_regressor.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"

using namespace korva_free;
namespace kx = korva_test::explain;

namespace {

void adopt(KORVARegressor& model, kx::Model m) {
    static_cast<KORVASettings&>(model) = m.settings;
    static_cast<KORVAState&>(model) = std::move(m.state);
}

TEST(FacadeExplain, FormsDelegateAndKeepTheTableOfShapleyValues) {
    korva_test::ChartHarness h;
    korva_test::CaptureCout out;
    const Eigen::MatrixXd X = kx::uniform_rows(30, 3, 4);
    KORVARegressor model;
    adopt(model, kx::tree_model(X, Eigen::Vector3d(1.0, -2.0, 0.5), Eigen::Vector3d(0.0, 1.0, 3.0)));
    const Eigen::VectorXd x = X.row(2).transpose();

    model.explain(Table::from_matrix(Eigen::MatrixXd(x.transpose()), {"x0", "x1", "x2"}), {.mode = "summary"});
    ASSERT_TRUE(model.SHAP_table);
    const std::string table = *model.SHAP_table;
    model.SHAP_table.reset();
    model.explain(x, {.mode = "summary"});
    EXPECT_EQ(model.SHAP_table, table);
    model.SHAP_table.reset();
    model.explain(Series(std::vector<double>(x.data(), x.data() + 3)), {.mode = "summary"});
    EXPECT_EQ(model.SHAP_table, table);

    // A depth-0 model explains through its coefficients and makes no table.
    adopt(model, kx::linear_model(X, 0.5, Eigen::Vector3d(1.0, 2.0, 3.0)));
    model.SHAP_table = "previous";
    model.explain(x, {.mode = "summary"});
    EXPECT_EQ(model.SHAP_table, "previous");
    EXPECT_THROW(model.explain(Eigen::VectorXd(Eigen::Vector2d(1.0, 2.0))), ValueError);
}

}  // namespace

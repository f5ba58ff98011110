// The facade's report operations print what the report subsystem builds.
#include <gtest/gtest.h>

#include "korva_free/korva_regressor.hpp"
#include "reports/hand_built_tree.hpp"
#include "reports/leaf_listing.hpp"
#include "reports/printed_model.hpp"
#include "support/capture_cout.hpp"

namespace {

using namespace korva_free;

// Loads a hand-built tree into a model without fitting and checks that the printed output equals,
// character for character, what the report builders return for the same options. The model is
// passed twice because it serves as both settings and state.
TEST(ReportDelegation, PrintModelAndLeafListingPrintTheReportTexts) {
    korva_test::HandBuiltTree m;
    KORVARegressor model;
    static_cast<KORVASettings&>(model) = m.settings;
    // Moves the tree into the model, so m.state must not be read afterwards.
    static_cast<KORVAState&>(model) = std::move(m.state);
    {
        korva_test::CaptureCout out;
        model.print_model({.coeffs = true});
        EXPECT_EQ(out.text(), reports::model_text(model, model, {.coeffs = true}));
    }
    {
        korva_test::CaptureCout out;
        model.show_leaf_coefficients({.leaves = ValueList{7, 3}});
        EXPECT_EQ(out.text(), reports::leaf_coefficients_text(model, model, {.leaves = ValueList{7, 3}}));
        EXPECT_NE(out.text().find("Terminal Node ID: 7"), std::string::npos);
    }
}

}  // namespace

// The option texts the settings keep, read into the kinds the fit, the prediction and the reports
// branch on: the texts each kind accepts and the errors of the others.
#include "model/option_kinds.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "korva_free/errors.hpp"
#include "model/settings.hpp"

using namespace korva_free;
using namespace korva_free::model;

namespace {

// The error text of `parse(text)`, or "" when it parses.
template <class Parse>
std::string error_of(Parse parse, const char* text) {
    try {
        (void)parse(text);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(OptionKinds, LeafEstimatorIsSarvoOnlyForSarvo) {
    EXPECT_EQ(leaf_estimator_of("sarvo"), LeafEstimator::sarvo);
    // The option is stored lower-cased and never refused: any other text is the adaptive net.
    for (const char* text : {"adaptive", "adaptivenet", "Sarvo", "", "sarvo "})
        EXPECT_EQ(leaf_estimator_of(text), LeafEstimator::adaptive_net) << text;
}

TEST(OptionKinds, DepthSearchAcceptsTheThreeStoredTexts) {
    EXPECT_EQ(depth_search_of("pro"), DepthSearch::progressive);
    EXPECT_EQ(depth_search_of("standard"), DepthSearch::standard);
    EXPECT_EQ(depth_search_of("none"), DepthSearch::none);
    // Not lower-cased here: the settings store the option lower-cased before it is read.
    for (const char* text : {"Pro", "kfold", "", "progressive"})
        EXPECT_EQ(error_of(depth_search_of, text), "CV must be one of {Pro, standard, none}") << text;
}

TEST(OptionKinds, ScalingNamesAScalerOrNone) {
    struct Case {
        const char* text;
        std::optional<ScalerKind> kind;
    };
    const Case cases[] = {{"robs", ScalerKind::robust},
                          {"stds", ScalerKind::standard},
                          {"minmaxs", ScalerKind::minmax},
                          {"none", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(scaling_of(c.text), c.kind) << c.text;
        EXPECT_EQ(is_scaled(settings_from({.scaling = c.text})), c.kind.has_value()) << c.text;
    }
    for (const char* text : {"minmax", "RobS", "", "log"})
        EXPECT_EQ(error_of(scaling_of, text), "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}") << text;
}

/*
 * Checks what a regressor holds and shows before any fit: its text form, its initial state, its
 * adapter and its deprecated alias. Options pass through the constructor, which lower-cases some
 * texts, and the text form then renders the current attributes, so most checks compare rendered
 * text. The adapter keeps a pointer to the model that owns it, and construction, moves and the
 * alias must all leave that pointer on the right object.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "korva_free/korva_free.hpp"

using namespace korva_free;

namespace {

// Pins the order of the parameters, their defaults and the spacing. A new or renamed option or a
// changed default must be entered here as well.
const char* const kDefaultText =
    "KORVARegressor(min_samples_split=6, max_depth=None, stoppingR2=0.95, model_in_leaves='sarvo', "
    "l1_ratio=0.99, relax=True, min_samples_trunc=20, trunc_list='auto', truncGlobal=False, psi=1, "
    "scaling='robs', NA_method='median', n_alphas=50, n_foldsEN=5, seEN=1, EN_tol='auto', MDL_leaves=True, "
    "gamma='cv', CV='pro', n_folds='auto', seDepth=0.5, depth_list='auto', TS=False, verboseCV=1)";

TEST(KORVAConfig, DefaultTextFormMatchesCharacterForCharacter) {
    KORVARegressor model;
    EXPECT_EQ(model.repr(), kDefaultText);
    std::ostringstream out;
    out << model;
    EXPECT_EQ(out.str(), kDefaultText);
}

// The fragment includes the separator that follows the value. That tells an integer from a real:
// "EN_tol=1," does not occur in "EN_tol=1.0,".
struct TextCase {
    const char* what;
    KORVAOptions options;
    const char* expected_fragment;
};

// Each case sets one option and looks for its fragment only, so the rows don't depend on the other
// defaults. Note that NA_method keeps its capitals while model_in_leaves, scaling and CV are
// lower-cased.
TEST(KORVAConfig, TextFormRendersEachKindOfValue) {
    const TextCase cases[] = {
        {"integer depth", {.max_depth = 3}, "max_depth=3,"},
        {"text lower-cased", {.model_in_leaves = "Sarvo"}, "model_in_leaves='sarvo',"},
        {"scaling lower-cased", {.scaling = "MinMaxS"}, "scaling='minmaxs',"},
        {"CV lower-cased", {.CV = "Standard"}, "CV='standard',"},
        {"NA_method kept as given", {.NA_method = "Median"}, "NA_method='Median',"},
        {"list of integers and reals", {.trunc_list = std::vector<Number>{3, -1, 0.5}}, "trunc_list=[3, -1, 0.5],"},
        {"single integer candidate", {.trunc_list = 3}, "trunc_list=3,"},
        {"single real candidate", {.trunc_list = 0.5}, "trunc_list=0.5,"},
        {"truncGlobal given", {.truncGlobal = true}, "truncGlobal=True,"},
        {"psi given", {.psi = 0.1}, "psi=0.1,"},
        {"real seEN keeps its point", {.seEN = 1.0}, "seEN=1.0,"},
        {"tiny tolerance in exponent form", {.EN_tol = 1e-5}, "EN_tol=1e-05,"},
        {"integer tolerance stays an integer", {.EN_tol = 1}, "EN_tol=1,"},
        {"real tolerance keeps its point", {.EN_tol = 1.0}, "EN_tol=1.0,"},
        {"numeric gamma", {.gamma = 0.5}, "gamma=0.5,"},
        {"integer n_folds", {.n_folds = 10}, "n_folds=10,"},
        {"depth list", {.depth_list = std::vector<int>{0, 1, 2}}, "depth_list=[0, 1, 2],"},
        {"quote left unescaped", {.model_in_leaves = "it's"}, "model_in_leaves='it's',"},
        {"last item closes the form", {.verboseCV = 0}, "verboseCV=0)"},
    };
    for (const auto& c : cases) {
        KORVARegressor model(c.options);
        EXPECT_NE(model.repr().find(c.expected_fragment), std::string::npos)
            << c.what << ": " << model.repr();
    }
}

// Assignments go straight to the public members, so the text form must be built anew on each call
// and not kept from construction.
TEST(KORVAConfig, TextFormShowsAssignedAttributes) {
    KORVARegressor model;
    model.max_depth = 2;
    model.depth_list = std::vector<int>{0, 1, 2, 3};
    model.n_folds = 5;
    EXPECT_NE(model.repr().find("max_depth=2,"), std::string::npos);
    EXPECT_NE(model.repr().find("n_folds=5, seDepth=0.5, depth_list=[0, 1, 2, 3],"), std::string::npos);
}

TEST(KORVAConfig, InitialState) {
    KORVARegressor model;
    EXPECT_EQ(model.seed, 123);
    EXPECT_EQ(model.root, nullptr);
    // One combined check that none of these is set; a failure does not say which one was.
    EXPECT_FALSE(model.YLB_root || model.YUB_root || model.colnamesX || model.nameY || model.stat_vals ||
                 model.catvar || model.R2_CV_Avg);
    EXPECT_TRUE(model.summary.empty());
    EXPECT_EQ(model.trunc.repr(), "3");
    EXPECT_EQ(model.version, "3.1.3");
    EXPECT_EQ(model.ale_wrapper.outer_korva_instance, &model);
    EXPECT_FALSE(model.n_cal_warned);
    EXPECT_FALSE(model.radius_message_shown);
}

// A move that merely copied the adapter's pointer would leave it on the source object. The
// construction and assignment steps are checked in turn, and the settings must survive the chain.
TEST(KORVAConfig, MovedModelKeepsItsAdapterPointingAtItself) {
    KORVARegressor first({.max_depth = 4});
    KORVARegressor second(std::move(first));
    EXPECT_EQ(second.ale_wrapper.outer_korva_instance, &second);
    EXPECT_EQ(*second.max_depth, 4);
    KORVARegressor third;
    third = std::move(second);
    EXPECT_EQ(third.ale_wrapper.outer_korva_instance, &third);
    EXPECT_EQ(third.model_in_leaves, "sarvo");
}

TEST(KORVAConfig, AdapterForwardsToBatchPrediction) {
    KORVARegressor model;
    // An unfitted model cannot predict; the adapter lets that failure reach the caller.
    EXPECT_ANY_THROW(model.ale_wrapper.predict(Table()));
}

// The capture has to exist before the alias is built, since the constructor gives the warning.
TEST(KORVAAlias, WarnsOnceThenBehavesAsTheModel) {
    CaptureWarnings capture;
    KORVA alias({.max_depth = 1, .CV = "None"});
    ASSERT_EQ(capture.caught().size(), 1u);
    EXPECT_EQ(capture.caught()[0].category, WarningCategory::Future);
    EXPECT_EQ(capture.caught()[0].message,
              "KORVA is deprecated and it will be discontinued in version 4.0.0; use KORVARegressor instead.");

    KORVARegressor same({.max_depth = 1, .CV = "None"});
    // Going through a base reference shows that the printed name follows the actual object, not
    // the reference type. The expected text is the plain model's with its 14-character class name
    // replaced by "KORVA".
    const KORVARegressor& as_model = alias;
    EXPECT_EQ(as_model.repr(), "KORVA" + same.repr().substr(std::string("KORVARegressor").size()));
    EXPECT_EQ(alias.CV, "none");
    EXPECT_EQ(alias.ale_wrapper.outer_korva_instance, &alias);
}

}  // namespace

// AdaLogitCV's estimator protocol: parameters by name, setting them, and scikit-learn's text form.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "korva_free/ada_logit_cv.hpp"
#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;

namespace {

// Turns each pair of hex digits into one byte, so "0a" becomes a line break; the wrapped text
// forms contain such breaks. The condition i + 1 < size skips an odd last digit, and an empty
// string gives an empty result. std::stoi throws on a pair that does not start with a hex digit.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

korva_test::Fixture text_forms() {
    return korva_test::Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "ada_logit_cv" / "text_forms.txt");
}

// Builds count consecutive integers, so range_list(10, 40) holds 10 to 49. The elements stay
// integers, which matters because the text form of a real number would carry a decimal point.
ValueList range_list(long from, long count) {
    ValueList out;
    for (long i = 0; i < count; ++i) out.emplace_back(from + i);
    return out;
}

// Assigns item by item, so a name given twice keeps its last value.
ValueDict dict(std::initializer_list<std::pair<std::string, Value>> items) {
    ValueDict d;
    for (const auto& [k, v] : items) d[k] = v;
    return d;
}

}  // namespace

TEST(AdaLogitCVProtocol, FreshInstanceReportsTheFourteenDefaults) {
    const ValueDict params = AdaLogitCV().get_params();
    // The defaults are compared as text, which pins the type as well as the value: an integer 5
    // and a real 5.0 print differently, and strings carry quotes.
    const std::map<std::string, std::string> expected = {
        {"l1_ratios_pilot", "[0.99]"}, {"l1_ratios", "[0.5]"}, {"gamma", "'cv'"}, {"Cs", "10"},
        {"fit_intercept", "True"}, {"cv", "5"}, {"criterion", "'bic'"}, {"scoring", "'neg_log_loss'"},
        {"fast", "False"}, {"solver", "'saga'"}, {"max_iter", "200"}, {"class_weight", "None"},
        {"n_jobs", "None"}, {"tol", "0.0001"}};
    // Equal sizes together with the lookup of each key below prove that both sets of names are the
    // same, since keys are unique on both sides.
    ASSERT_EQ(params.size(), expected.size());
    std::string names;
    for (const auto& [key, value] : params) {
        names += (names.empty() ? "" : " ") + key;
        ASSERT_TRUE(expected.count(key)) << key;
        EXPECT_EQ(value.repr(), expected.at(key)) << key;
    }
    // The map of expected values says nothing about order, so the names are joined in iteration
    // order and compared with the reference list.
    std::string reference;
    const korva_test::Fixture fx = text_forms();
    for (const auto& t : fx.tokens("param_names")) reference += (reference.empty() ? "" : " ") + t;
    EXPECT_EQ(names, reference);  // scikit-learn's sorted order
}

// The settings of tools/reference/ada_logit_cv_cases.py's TEXT_CASES, with the text form scikit-learn
// prints for them.
TEST(AdaLogitCVProtocol, TextFormMatchesScikitLearn) {
    ValueList folds;
    // Fold k pairs 40 indices from 10k with 60 from 200 + k; for k = 11 that is 110 to 149 and 211
    // to 270. Twelve folds give 1200 numbers, a very long value for the text form.
    for (long k = 0; k < 12; ++k) folds.emplace_back(ValueList{range_list(k * 10, 40), range_list(200 + k, 60)});
    ValueList pilot;  // Python's round(0.01 * i, 2): the double nearest the two-decimal text
    for (int i = 1; i <= 40; ++i) pilot.emplace_back(std::stod(fmt::format("{:.2f}", i / 100.0)));
    struct Case {
        const char* name;
        ValueDict params;
    } cases[] = {
        {"defaults", {}},
        {"two_settings", dict({{"Cs", 5}, {"cv", 3}})},
        {"same_as_defaults", dict({{"Cs", 10}, {"tol", 0.0001}, {"gamma", "cv"}})},
        {"real_for_integer_default", dict({{"gamma", 2.0}, {"max_iter", 50}})},
        {"wrapped", dict({{"l1_ratios", ValueList{0.1, 0.5, 0.9}}, {"gamma", 1.5}, {"criterion", "aicc_mod"},
                          {"class_weight", "balanced"}, {"n_jobs", 2}, {"tol", 1e-06}, {"max_iter", 500},
                          {"solver", "lbfgs"}, {"fast", true}, {"fit_intercept", false}})},
        {"long_list", dict({{"l1_ratios_pilot", pilot}, {"Cs", 4}})},
        {"explicit_folds", dict({{"cv", folds}, {"scoring", "accuracy"}})},
    };
    const korva_test::Fixture fx = text_forms();
    for (const auto& c : cases) {
        // A new model for each case keeps the settings of one case out of the text of the next.
        AdaLogitCV model;
        model.set_params(c.params);
        EXPECT_EQ(model.repr(), from_hex(fx.text(std::string("repr_") + c.name))) << c.name;
    }
}

TEST(AdaLogitCVProtocol, UnknownParameterNamesTheValidOnes) {
    AdaLogitCV model;
    try {
        // "Cs" comes before "foo" both as listed and in sorted order, so it is applied before the
        // unknown name stops the call. The last check of this test depends on that.
        model.set_params(dict({{"Cs", 5}, {"foo", 1}}));
        // Without this line a call that returns normally would skip the handler and the test would
        // pass.
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), from_hex(text_forms().text("invalid_parameter")));
    }
    EXPECT_EQ(model.Cs, 5);  // settings before the unknown name are kept, as in scikit-learn
}

TEST(AdaLogitCVProtocol, SetParamsRoundTripsAndChecksTypes) {
    AdaLogitCV model;
    // Class weights are given as [class, weight] pairs, so [1.0, 0.5] means weight 0.5 for class
    // 1.0. The cv value is a list of folds, here one, each made of two index lists.
    model.set_params(dict({{"gamma", 1}, {"class_weight", ValueList{ValueList{0.0, 2.0}, ValueList{1.0, 0.5}}},
                           {"cv", ValueList{ValueList{ValueList{0L, 1L}, ValueList{2L}}}}, {"n_jobs", -1}}));
    ASSERT_TRUE(std::holds_alternative<Number>(model.gamma));
    // The integer 1 must not turn into a real, or the text form below would not read gamma=1.
    EXPECT_TRUE(std::get<Number>(model.gamma).is_integer());
    using WeightMap = std::map<double, double>;
    ASSERT_TRUE(model.class_weight && std::holds_alternative<WeightMap>(*model.class_weight));
    EXPECT_EQ(std::get<WeightMap>(*model.class_weight).at(1.0), 0.5);
    ASSERT_TRUE(std::holds_alternative<FoldSplits>(model.cv));
    EXPECT_EQ(std::get<FoldSplits>(model.cv)[0].second, std::vector<Eigen::Index>{2});
    EXPECT_EQ(model.n_jobs, -1);
    const ValueDict params = model.get_params();
    AdaLogitCV copy;
    // What get_params returns must be accepted unchanged by set_params, including the nested lists
    // for folds and class weights; equal text forms show that nothing was lost on the way.
    copy.set_params(params);
    EXPECT_EQ(copy.repr(), model.repr());
    // Only settings that differ from their defaults are printed. The second line is indented by 11
    // spaces, the length of "AdaLogitCV(".
    EXPECT_EQ(model.repr(),
              "AdaLogitCV(class_weight=[[0.0, 2.0], [1.0, 0.5]], cv=[[[0, 1], [2]]], gamma=1,\n           n_jobs=-1)");

    // Values are not converted silently: 2.5 is not cut to 2, the integer 1 is not taken as true,
    // and a single number is not made into a list of one.
    EXPECT_THROW(model.set_params(dict({{"Cs", 2.5}})), TypeError);
    EXPECT_THROW(model.set_params(dict({{"fast", 1}})), TypeError);
    EXPECT_THROW(model.set_params(dict({{"l1_ratios", 0.5}})), TypeError);
}

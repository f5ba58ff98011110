// The conclusion: one, two and three drivers from the key factors or, from 250 predictors on, from
// the leaf's slopes; the line without a driver; the summary form.
#include <gtest/gtest.h>

#include <sstream>

#include "explain/conclusion.hpp"

namespace {

using namespace korva_free;

// Bundles the four arguments of explain::conclusion, so a test can change one of them between two
// printings.
struct Drivers {
    explain::ExplainContext c;
    KORVAState state;
    std::optional<explain::KeyFactors> key;
    explain::LeafAssociations leaf;
};

// age (numeric, "very high "), smoker (categorical, "yes"), bmi (numeric, "low "); target charges.
Drivers charges(std::vector<double> contributions, const std::string& mode = "report") {
    Drivers s;
    s.c.mode = explain::checked_mode(mode);
    s.c.p = 3;
    s.c.colnamesX_noInt = {"age", "smoker", "bmi"};
    s.c.adjectives = {"very high ", "yes", "low "};
    s.c.cat_cols = {"smoker"};
    s.state.catvar = std::vector<int>{1};
    s.state.nameY = "charges";
    s.key = explain::KeyFactors{};
    const std::vector<std::string> names{"age", "smoker", "bmi"};
    // Fills the two parallel lists together and stops at the number of contributions, so at most
    // three values fit. With an empty list, key stays engaged but names no factor.
    for (std::size_t i = 0; i < contributions.size(); ++i) {
        s.key->top5_names_conclusion.push_back(names[i]);
        s.key->top5_abs_shapvals_conclusion.push_back(contributions[i]);
    }
    return s;
}

std::string printed(const Drivers& s) {
    std::ostringstream out;
    // The context is copied because its out pointer must refer to the local stream. Setting it on
    // s would leave a dangling pointer after the return.
    explain::ExplainContext c = s.c;
    c.out = &out;
    explain::conclusion(c, s.state, s.key, s.leaf);
    return out.str();
}

constexpr const char* kHeading = "\n🔹 Conclusion\n------------\n";
constexpr const char* kTail = " of this prediction — providing transparent insights for informed decision-making.\n";

TEST(Conclusion, OneTwoAndThreeDrivers) {
    struct Case {
        std::vector<double> contributions;
        std::string drivers;
    };
    // The arrow is up only for a contribution above zero: 2.1 gives ⬆, while 0.0 and -0.4 both
    // give ⬇. A numeric adjective stands before the name, a categorical level in quotes inside the
    // brackets.
    const Case cases[] = {
        {{2.1}, "very high age (charges ⬆) as the top driver"},
        {{2.1, 0.0}, "very high age (charges ⬆) and smoker ('yes': charges ⬇) as the top 2 drivers"},
        {{2.1, 1.3, -0.4},
         "very high age (charges ⬆), smoker ('yes': charges ⬆), and low bmi (charges ⬇) as the top 3 drivers"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(printed(charges(k.contributions)),
                  std::string(kHeading) + "Across multiple perspectives, KORVA™ identifies " + k.drivers + kTail);
    EXPECT_EQ(printed(charges({2.1}, "summary")),
              "\n🔹 Conclusion: Across multiple perspectives, KORVA™ identifies very high age (charges ⬆) as the top "
              "driver" + std::string(kTail));
}

TEST(Conclusion, From250PredictorsTheLeafSlopesDriveOrNothingDoes) {
    Drivers s = charges({});
    s.c.p = 250;
    s.key.reset();
    s.leaf.zero_relevant_factors = false;
    s.leaf.colnamesX_nz = {"smoker", "bmi", "age"};
    // These are positions in colnamesX_nz, and sorted_beta_val runs parallel to them, not to the
    // names. Position 2 is age with -0.5 (⬇), position 1 is bmi with 3.0 (⬆); smoker at position 0
    // is not listed and so not told.
    s.leaf.sorted_beta_ix = {2, 1};
    s.leaf.sorted_beta_val = {-0.5, 3.0};
    EXPECT_EQ(printed(s), std::string(kHeading) +
                              "Across multiple perspectives, KORVA™ identifies very high age (charges ⬇) and low bmi "
                              "(charges ⬆) as the top 2 drivers" + kTail);
    // A default leaf gives the line without a driver. It replaces the heading too: report mode
    // prints the bare sentence, summary mode puts a newline before it.
    s.leaf = {};
    EXPECT_EQ(printed(s), "KORVA™ identifies no clearly dominant factors.\n");
    s.c.mode = explain::ReportMode::summary;
    EXPECT_EQ(printed(s), "\nKORVA™ identifies no clearly dominant factors.\n");
}

}  // namespace

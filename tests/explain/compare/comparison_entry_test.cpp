// The entry of the comparison: the checks that end a call before any output, the forms a profile may
// take, the numbers of a profile with categories, the filling and scaling, and the titles.
#include "explain/compare/comparison_entry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "compare_fixture.hpp"
#include "korva_free/errors.hpp"
#include "support/chart_harness.hpp"

namespace {

using namespace korva_free;
using namespace korva_test::compare;
using korva_free::explain::ComparisonInputs;
using korva_free::explain::open_comparison;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The two models are fitted once and shared by the tests of this suite, since only profiles vary
// between them. A test that changed a model would therefore affect the ones that run after it. The
// chart harness is an ordinary member, so each test gets a new one before its body runs.
class ComparisonEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Column 2 of the insurance table, smoker, is declared categorical, so profiles for this
        // model may give it as text.
        insurance_ = new KORVARegressor(fitted(insurance_data(), 2, std::vector<int>{2}));
        numeric_ = new KORVARegressor(fitted(numeric_data(), 1));
    }
    static void TearDownTestSuite() {
        delete insurance_;
        delete numeric_;
    }
    static KORVARegressor* insurance_;  // trained with missing bmi values and a categorical smoker
    static KORVARegressor* numeric_;    // five numeric predictors, no missing value

    korva_test::ChartHarness harness_;
};
KORVARegressor* ComparisonEntry::insurance_ = nullptr;
KORVARegressor* ComparisonEntry::numeric_ = nullptr;

// The sized constructor leaves the coefficients uninitialised; the loop writes every one of them,
// as the size is taken from the same list.
Eigen::VectorXd row(std::initializer_list<double> values) {
    Eigen::VectorXd v(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (double x : values) v(i++) = x;
    return v;
}

// The call fails with `message` (a ValueError unless `attribute`) and prints nothing at all.
template <class Call>
void expect_silent_failure(Call call, const std::string& message, bool attribute = false) {
    // Capturing starts before the call and the text is checked after the try block, so output
    // printed ahead of the throw is noticed too. An exception of another type is not caught here
    // and fails the test through GoogleTest.
    korva_test::CaptureCout capture;
    try {
        call();
        ADD_FAILURE() << "no error for " << message;
    } catch (const ValueError& e) {
        EXPECT_FALSE(attribute);
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const AttributeError&) {
        // Only the type of an AttributeError is checked; its text is not compared, which is why
        // the caller can pass an empty message.
        EXPECT_TRUE(attribute) << message;
    }
    EXPECT_EQ(capture.text(), "");
}

// The cases show which check wins as well as its wording: a bad mode is reported even on a model
// that was never fitted, while the same model with the default mode gets as far as the
// AttributeError.
TEST_F(ComparisonEntry, FailuresBeforeAnyOutput) {
    // a and b differ in all five features and hold only finite numbers, so neither can be the
    // cause of a failure when the other argument is the faulty one.
    const Eigen::VectorXd a = row({0.5, 1.0, 0.3, -0.2, 1.1}), b = row({-0.4, 0.6, 0.9, 0.1, 1.2});
    const std::string mode_message = "mode must be one of {'summary', 'report', 'detailed'}.";
    expect_silent_failure([&] { numeric_->compare(a, b, {.mode = "Full"}); }, mode_message);
    // The mode is checked before anything is read from the model.
    expect_silent_failure([&] { KORVARegressor().compare(a, b, {.mode = "full"}); }, mode_message);
    expect_silent_failure([&] { KORVARegressor().compare(a, b); }, "", true);
    expect_silent_failure([&] { numeric_->compare(a, a); }, "The two profiles supplied are identical.");
    // 3 and 3.0 are the same value.
    expect_silent_failure(
        [&] {
            insurance_->compare(ValueList{40, 22.5, "no"}, ValueList{40.0, 22.5, "no"});
        },
        "The two profiles supplied are identical.");
    expect_silent_failure(
        [&] {
            numeric_->compare(row({1, 2, 3, 4}), b);
        },
        "X has 4 features, but KORVARegressor is expecting 5 features as input.");
    expect_silent_failure(
        [&] {
            numeric_->compare(a, row({1, 2, 3, 4, 5, 6}));
        },
        "X has 6 features, but KORVARegressor is expecting 5 features as input.");
    // Missing values where training had none cannot be filled.
    expect_silent_failure(
        [&] {
            // Positions 0 and 3 are missing, so the message must name f1 and f4: it collects all
            // the affected columns instead of stopping at the first.
            numeric_->compare(row({kNaN, 1.0, 0.3, kNaN, 1.1}), b);
        },
        "The profiles have missing values the model cannot fill, as it was trained without missing "
        "values: f1, f4.");
    // An infinite value would leave the similarity undefined (its percentage has no whole number).
    const double inf = std::numeric_limits<double>::infinity();
    expect_silent_failure([&] { numeric_->compare(a, row({0.1, inf, 0.3, -inf, 1.1})); },
                          "The profiles hold infinite values; only numbers and missing values (NaN) are accepted: "
                          "f2, f4.");
    // Here the infinity sits in the first profile, in the case above in the second, so both sides
    // are covered, as are both signs.
    expect_silent_failure([&] { insurance_->compare(ValueList{-inf, 22.5, "no"}, ValueList{40, 22.5, "yes"}); },
                          "The profiles hold infinite values; only numbers and missing values (NaN) are accepted: "
                          "age.");
    // Each value is finite, but no double holds their difference, nor the effect of that difference.
    expect_silent_failure(
        [&] {
            // 1e308 - (-1e308) = 2e308 is past the largest double, about 1.8e308, and becomes
            // infinite. The other four differences stay small, so only f1 is named.
            numeric_->compare(row({1e308, 1.0, 0.3, -0.2, 1.1}), row({-1e308, 0.6, 0.9, 0.1, 1.2}));
        },
        "The profiles hold values too large to compare; their effects on the prediction overflow: f1.");
}

// The profiles agree in every position, the missing bmi included, yet the call must not end with
// the error for identical profiles. NaN compares unequal to itself, and this model can fill the
// gap, so the comparison runs and reports no difference.
TEST_F(ComparisonEntry, ASharedMissingValueIsNoIdentityOnAModelTrainedWithMissingValues) {
    const ValueList a{50, kNaN, "no"}, b{50, kNaN, "no"};
    korva_test::CaptureCout capture;
    EXPECT_NO_THROW(insurance_->compare(a, b, {.mode = "summary"}));
    EXPECT_NE(capture.text().find("🔸 Concretely, the kept features show no difference in their supplied values."),
              std::string::npos)
        << capture.text();
    EXPECT_NE(capture.text().find("close enough to warrant the same prediction."), std::string::npos);
}

TEST_F(ComparisonEntry, EveryFormOfANumericProfileGivesTheSameReport) {
    const std::vector<double> a{0.5, 1.0, 0.3, -0.2, 1.1}, b{-0.4, 0.6, 0.9, 0.1, 1.2};
    // The columns are named f1 to f5, the names the numeric model was trained with.
    const auto one_row = [](const std::vector<double>& v) {
        std::vector<Column> columns;
        for (std::size_t j = 0; j < v.size(); ++j) columns.push_back(Column::real("f" + std::to_string(j + 1), {v[j]}));
        return Table(columns);
    };
    // Gives the values as a 1 x 5 or a 5 x 1 matrix. Both branches construct an Eigen::MatrixXd
    // because the map and its transpose are different types, which the conditional operator could
    // not combine as they stand.
    const auto matrix = [](const std::vector<double>& v, bool as_row) {
        const Eigen::Map<const Eigen::VectorXd> m(v.data(), static_cast<Eigen::Index>(v.size()));
        return as_row ? Eigen::MatrixXd(m.transpose()) : Eigen::MatrixXd(m);
    };
    const auto report = [&](const ProfileInput& x1, const ProfileInput& x2) {
        korva_test::CaptureCout capture;
        numeric_->compare(x1, x2, {.mode = "report"});
        return capture.text();
    };
    // The list form serves as the reference; the other forms must reproduce its printed text
    // character for character.
    const std::string expected = report(ValueList(a.begin(), a.end()), ValueList(b.begin(), b.end()));
    EXPECT_EQ(report(one_row(a), one_row(b)), expected);
    EXPECT_EQ(report(Series(a), Series(b)), expected);
    EXPECT_EQ(report(matrix(a, true), matrix(b, true)), expected);
    EXPECT_EQ(report(matrix(a, false), matrix(b, false)), expected);
    EXPECT_EQ(report(row({0.5, 1.0, 0.3, -0.2, 1.1}), row({-0.4, 0.6, 0.9, 0.1, 1.2})), expected);
}

TEST_F(ComparisonEntry, ANumericProfileWithCategoriesKeepsWholeNumbersAsIntegers) {
    std::ostringstream quiet;
    // The first profile mixes kinds on purpose: the text "3" has to come out as the integer 3,
    // while 2.5 stays real and "yes" stays text. The stream takes the title that is printed on
    // opening.
    const ComparisonInputs c =
        open_comparison(*insurance_, *insurance_, ValueList{std::string("3"), 2.5, "yes"}, ValueList{3.0, 22.0, "no"}, {}, quiet);
    EXPECT_TRUE(c.x1_array[0].is_integer());
    EXPECT_EQ(c.x1_array[0].as_integer(), 3);
    EXPECT_TRUE(c.x1_array[1].is_real());
    EXPECT_EQ(c.x1_array[2], Value("yes"));
    EXPECT_TRUE(c.x2_array[1].is_integer());  // 22.0 beside a text: a whole number
    EXPECT_EQ(c.x1_encoded(0), 3.0);
    EXPECT_EQ(c.x1_encoded(1), 2.5);
    // The expected code is read from the fitted encoder instead of being written out. Index 0 is
    // right because smoker is the only categorical column of this model.
    EXPECT_EQ(c.x1_encoded(2), insurance_->fitted_encoder->encoders()[0].second.encode("yes"));

    // A profile of reals only stays real, whole numbers included.
    const ComparisonInputs d = open_comparison(*insurance_, *insurance_, row({40, 22, 1}), row({30, 25, 0}), {}, quiet);
    EXPECT_TRUE(d.x1_array[0].is_real());
    EXPECT_TRUE(d.x1_array[2].is_real());
}

// Follows one missing bmi through the stages: x1_encoded still holds the NaN, x1_encoded_noNAs
// holds the model's fill value for that column, and the scaled profile is computed from the filled
// one.
TEST_F(ComparisonEntry, MissingValuesAreFilledAndTheFilledProfilesScaled) {
    std::ostringstream quiet;
    const ComparisonInputs c = open_comparison(*insurance_, *insurance_, ValueList{50, kNaN, "no"}, ValueList{30, 25.0, "yes"}, {}, quiet);
    EXPECT_TRUE(std::isnan(c.x1_encoded(1)));
    EXPECT_EQ(c.x1_encoded_noNAs(1), (*insurance_->stat_vals)(1));
    // This would also fail if the unfilled profile had been scaled, since a NaN entry never
    // compares equal.
    EXPECT_EQ(c.x1_encoded_scaled, insurance_->scaler_root->transform_row(c.x1_encoded_noNAs));
    // The training matrix is kept in the same two forms. The filled one has as many rows, so rows
    // with gaps are not dropped, and the last check shows that filling left the original gaps in
    // place.
    EXPECT_EQ(c.X_encoded_noNAs.rows(), c.X_encoded.rows());
    EXPECT_FALSE(c.X_encoded_noNAs.array().isNaN().any());
    EXPECT_TRUE(c.X_encoded.array().isNaN().any());
}

TEST_F(ComparisonEntry, TitlesOfTheThreeModes) {
    const Eigen::VectorXd a = row({0.5, 1.0, 0.3, -0.2, 1.1}), b = row({-0.4, 0.6, 0.9, 0.1, 1.2});
    struct Case {
        std::string mode;
        std::string opening;
    };
    // The rule is as long as the title counted in characters, not in bytes: the symbol, a space
    // and the 32 characters of "KORVA™ Profile Comparison Report" make 34. Two spellings of
    // "detailed" show that the case of the mode does not matter.
    const Case cases[] = {
        {"report", "\n🗂 KORVA™ Profile Comparison Report\n" + std::string(34, '=') + "\n"},
        {"DETAILED", "\n🗂 KORVA™ In-Depth Profile Comparison Report\n" + std::string(43, '=') + "\n"},
        {"Detailed", "\n🗂 KORVA™ In-Depth Profile Comparison Report\n" + std::string(43, '=') + "\n"},
        {"summary", "\n📋 KORVA™ Profile Comparison Executive Summary\n" + std::string(45, '=') + "\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream capture;
        // The whole captured text is compared, so opening a comparison must print the title and
        // nothing more.
        open_comparison(*numeric_, *numeric_, a, b, {.mode = c.mode}, capture);
        EXPECT_EQ(capture.str(), c.opening) << c.mode;
    }
}

}  // namespace

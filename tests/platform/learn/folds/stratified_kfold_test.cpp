// Stratified folds against scikit-learn 1.2's StratifiedKFold(k).
#include <gtest/gtest.h>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/folds/stratified_kfold.hpp"
#include "platform/learn/logistic/logistic_fixture.hpp"

using namespace korva_free;
using korva_test::Fixture;

class StratifiedKFoldReference : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(StratifiedKFoldReference, TestPartsMatch) {
    const Fixture fx = Fixture::load(GetParam());
    // The fixture's labels are read as doubles, while the splitter takes integer class labels.
    const Eigen::VectorXi labels = fx.vector("y").cast<int>();
    const Eigen::VectorXd test_fold = fx.vector("test_fold");
    // A class with fewer members than k raises a User warning, which has its own test below and
    // would only be noise here.
    SilenceWarnings quiet({WarningCategory::User});
    const learn::Folds folds = learn::stratified_kfold(labels, static_cast<int>(fx.integer("k")));
    ASSERT_EQ(folds.size(), static_cast<std::size_t>(fx.integer("k")));
    for (std::size_t f = 0; f < folds.size(); ++f) {
        learn::IndexList expected_test, expected_train;
        // Each row goes to the test list of its own fold and to the training list of every other
        // fold. Rows are visited in order, so both expected lists ascend and the comparison fixes
        // the order as well as the membership.
        for (Eigen::Index i = 0; i < test_fold.size(); ++i)
            (test_fold(i) == static_cast<double>(f) ? expected_test : expected_train).push_back(i);
        EXPECT_EQ(folds[f].second, expected_test) << "fold " << f;
        EXPECT_EQ(folds[f].first, expected_train) << "fold " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StratifiedKFoldReference,
                         ::testing::ValuesIn(korva_test::fixture_files("logistic", "folds_")),
                         [](const auto& info) { return logistic_test::case_name(info.param); });

TEST(StratifiedKFold, RefusesImpossibleFoldCounts) {
    // With three rows in each class, k = 4 passes the limit of 6 rows but exceeds both classes,
    // which is an error. One class below k is only a warning, as the next test shows.
    const Eigen::VectorXi labels = (Eigen::VectorXi(6) << 0, 0, 0, 1, 1, 1).finished();
    struct Case {
        int k;
        const char* message;
    } cases[] = {
        {1, "k-fold cross-validation requires at least one train/test split by setting n_splits=2 or more, got "
            "n_splits=1."},
        {7, "Cannot have number of splits n_splits=7 greater than the number of samples: n_samples=6."},
        {4, "n_splits=4 cannot be greater than the number of members in each class."},
    };
    for (const auto& c : cases) {
        try {
            learn::stratified_kfold(labels, c.k);
            ADD_FAILURE() << "no error for k=" << c.k;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(StratifiedKFold, WarnsWhenAClassIsSmallerThanTheFoldCount) {
    const Eigen::VectorXi labels = (Eigen::VectorXi(7) << 0, 0, 0, 0, 0, 1, 1).finished();
    // The capture has to exist before the split is made, or the warning would not land in it.
    CaptureWarnings capture;
    const learn::Folds folds = learn::stratified_kfold(labels, 3);
    // The count is asserted first because the following lines read entry 0.
    ASSERT_EQ(capture.caught().size(), 1u);
    EXPECT_EQ(capture.caught()[0].category, WarningCategory::User);
    EXPECT_EQ(capture.caught()[0].message,
              "The least populated class in y has only 2 members, which is less than n_splits=3.");
    // scikit-learn takes every third label of the sorted list for each fold. From position 1 these
    // are positions 1 and 4, both class 0, so the fold gets two rows of that class.
    EXPECT_TRUE(folds[1].second == learn::IndexList({2, 3}));  // the middle fold gets no row of class 1
}

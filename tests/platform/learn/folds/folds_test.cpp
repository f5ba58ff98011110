/*
 * Compares shuffled k-fold and time-series splits with stored reference folds, and checks
 * unshuffled blocks and error texts against values written out here. Each fold is a pair of
 * training rows and test rows, while the fixture keeps one fold number per row, so the pairs are
 * converted to that form before the comparison. A fixture key carries the arguments of its case,
 * and its tokens are the expected fold numbers. Those numbers describe test parts only, so the
 * training parts get separate checks of order and size.
 */
#include "platform/learn/folds/folds.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/learn/learn_fixtures.hpp"

namespace {

using korva_free::ValueError;
using namespace korva_free::learn;
using korva_test::Fixture;

// The fold number of each row's test part (-1: in no test part), as the fixture stores it.
std::vector<long> test_fold_of_rows(const Folds& folds, Eigen::Index n) {
    std::vector<long> ids(static_cast<std::size_t>(n), -1);
    for (std::size_t f = 0; f < folds.size(); ++f) {
        for (const Eigen::Index row : folds[f].second) {
            // A second assignment would silently overwrite the first, so the slot must still be
            // -1. ASSERT macros cannot be used here because the function returns a value.
            EXPECT_EQ(ids[static_cast<std::size_t>(row)], -1) << "row " << row << " in two test parts";
            ids[static_cast<std::size_t>(row)] = static_cast<long>(f);
        }
    }
    return ids;
}

std::vector<long> fixture_ids(const Fixture& fx, const std::string& key) {
    std::vector<long> ids;
    for (const auto& token : fx.tokens(key)) ids.push_back(std::stol(token));
    return ids;
}

// "kfold_<n>_<k>_<seed>" or "series_<n>_<k>".
std::vector<long> key_numbers(const std::string& key) {
    std::vector<long> numbers;
    std::size_t pos = key.find('_');
    while (pos != std::string::npos) {
        const std::size_t next = key.find('_', pos + 1);
        // For the last number next is npos, which makes the length huge, and substr cuts it at the
        // end of the string. "kfold_10_3_7" gives 10, 3, 7.
        numbers.push_back(std::stol(key.substr(pos + 1, next - pos - 1)));
        pos = next;
    }
    return numbers;
}

// The strict comparison also rules out repeated rows. Lists of zero or one entry pass.
void expect_ascending(const IndexList& rows) {
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1], rows[i]);
}

TEST(Folds, ShuffledKFoldEqualsScikitLearnForEverySizeAndSeed) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture("folds.txt"));
    int cases = 0;
    for (const auto& key : fx.keys()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Both kinds of split share one fixture file.
        if (key.rfind("kfold_", 0) != 0) continue;
        const auto numbers = key_numbers(key);
        const Eigen::Index n = numbers[0];
        const Folds folds = kfold_shuffled(n, static_cast<int>(numbers[1]), static_cast<std::uint32_t>(numbers[2]));
        ASSERT_EQ(folds.size(), static_cast<std::size_t>(numbers[1])) << key;
        EXPECT_EQ(test_fold_of_rows(folds, n), fixture_ids(fx, key)) << key;
        for (const auto& [train, test] : folds) {
            expect_ascending(train);
            expect_ascending(test);
            // The row numbers compared above leave the training part unchecked, so its size must
            // be what the test part leaves over.
            EXPECT_EQ(static_cast<Eigen::Index>(train.size() + test.size()), n) << key;
        }
        ++cases;
    }
    // Without a lower bound, a fixture whose keys all fail the prefix test would pass with nothing
    // compared.
    EXPECT_GT(cases, 100);
}

TEST(Folds, TimeSeriesSplitEqualsScikitLearn) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture("folds.txt"));
    for (const auto& key : fx.keys()) {
        if (key.rfind("series_", 0) != 0) continue;
        const auto numbers = key_numbers(key);
        const Eigen::Index n = numbers[0];
        const Folds folds = time_series_split(n, static_cast<int>(numbers[1]));
        ASSERT_EQ(folds.size(), static_cast<std::size_t>(numbers[1])) << key;
        // Rows before the first test block belong to no test part and keep -1 on both sides.
        EXPECT_EQ(test_fold_of_rows(folds, n), fixture_ids(fx, key)) << key;
        for (const auto& [train, test] : folds) {
            // Forward chaining: training on every row before the block.
            ASSERT_EQ(static_cast<Eigen::Index>(train.size()), test.front()) << key;
            for (std::size_t i = 0; i < train.size(); ++i) EXPECT_EQ(train[i], static_cast<Eigen::Index>(i));
            // The block size is rounded down: n = 10 with 3 splits gives 10 / 4 = 2, so the test
            // blocks are rows 4-5, 6-7 and 8-9.
            EXPECT_EQ(static_cast<Eigen::Index>(test.size()), n / (numbers[1] + 1)) << key;
        }
        // The last block ends at the last row, so rows left over by the division go to the first
        // training part.
        EXPECT_EQ(folds.back().second.back(), n - 1) << key;
    }
}

TEST(Folds, UnshuffledKFoldCutsConsecutiveBlocksLargerFirst) {
    // 7 rows in 3 folds leave a remainder of 1, which makes the first block 3 rows long and the
    // others 2.
    const Folds folds = kfold(7, 3);
    ASSERT_EQ(folds.size(), 3u);
    EXPECT_EQ(folds[0].second, (IndexList{0, 1, 2}));
    EXPECT_EQ(folds[1].second, (IndexList{3, 4}));
    EXPECT_EQ(folds[2].second, (IndexList{5, 6}));
    // The training part joins the rows on both sides of the test block.
    EXPECT_EQ(folds[1].first, (IndexList{0, 1, 2, 5, 6}));
}

TEST(Folds, RejectsFoldCountsTheRowsCannotCarry) {
    struct Case {
        const char* what;
        // The call is wrapped so that it runs, and throws, inside the try block below rather than
        // while the table is built.
        std::function<Folds()> call;
        const char* message;
    };
    // K-fold accepts 2 up to n folds. A time series needs one block more than it has splits, for
    // the first training part, so 5 splits of 5 rows are refused and the message speaks of 6
    // folds.
    const Case cases[] = {
        {"one fold", [] { return kfold_shuffled(10, 1, 123); },
         "k-fold cross-validation requires at least one train/test split by setting n_splits=2 or more, got "
         "n_splits=1."},
        {"more folds than rows", [] { return kfold_shuffled(4, 5, 123); },
         "Cannot have number of splits n_splits=5 greater than the number of samples: n_samples=4."},
        {"no rows", [] { return kfold(0, 2); },
         "Cannot have number of splits n_splits=2 greater than the number of samples: n_samples=0."},
        {"series with one split", [] { return time_series_split(10, 1); },
         "k-fold cross-validation requires at least one train/test split by setting n_splits=2 or more, got "
         "n_splits=1."},
        {"series needs k + 1 rows", [] { return time_series_split(5, 5); },
         "Cannot have number of folds=6 greater than the number of samples=5."},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

}  // namespace

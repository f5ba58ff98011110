// TargetEncoderWrapper against a numpy/pandas reference of the smoothing formula
// (tools/reference/target_encoder_cases.py), and its contract: keys, positions, shapes and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "korva_free/errors.hpp"
#include "korva_free/target_encoder.hpp"
#include "model/encoder_fixture.hpp"

using namespace korva_free;

namespace {

// Base tolerance of the comparisons with the fixtures; `expect_matrix_near` widens it with the
// size of the expected number.
constexpr double tol = 1e-12;
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// Compares shapes first, so that the loops cannot index outside `actual`. A failed `ASSERT`
// returns from this helper only; the calling test goes on. The tolerance is absolute near zero and
// relative for large numbers: about 1e-12 for an expected 0 and about 1e-9 for an expected 1000.
void expect_matrix_near(const Eigen::MatrixXd& expected, const Eigen::MatrixXd& actual, const std::string& what) {
    ASSERT_EQ(expected.rows(), actual.rows()) << what;
    ASSERT_EQ(expected.cols(), actual.cols()) << what;
    for (Eigen::Index r = 0; r < expected.rows(); ++r)
        for (Eigen::Index j = 0; j < expected.cols(); ++j) {
            // NaN in the reference demands NaN in the result; `EXPECT_NEAR` would fail even when
            // both sides are NaN.
            if (std::isnan(expected(r, j)))
                EXPECT_TRUE(std::isnan(actual(r, j))) << what << " (" << r << ", " << j << ")";
            else
                EXPECT_NEAR(expected(r, j), actual(r, j), tol * (1 + std::fabs(expected(r, j))))
                    << what << " (" << r << ", " << j << ")";
        }
}

// Builds an encoder from a fixture's list of categorical columns and fits it on the training
// table, not the query table, with the target `y`.
TargetEncoderWrapper fitted(const korva_test::Fixture& fx) {
    TargetEncoderWrapper enc(fx.tokens("cat_cols"));
    enc.fit(korva_test::fixture_table(fx, false), fx.vector("y"));
    return enc;
}

// A simple training table: a text category with a missing entry, a number, an integer code.
Table small_table() {
    // Paired with `small_y`, "red" has the targets 1, 3 and 0.5, "blue" has 4 and 8, and the
    // missing entry has 2. The integer column stands at position 2, which the tests of positions
    // rely on.
    return Table({Column::text("colour", std::vector<TextCell>{"red", "blue", std::monostate{}, "red", "blue", "red"}),
                  Column::real("x", std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}),
                  Column::integer("code", {3, 3, 7, 7, 3, 7})});
}
// One target for each row of `small_table`; the sum is 18.5, so the overall mean is 18.5 / 6,
// about 3.083.
const Eigen::VectorXd small_y = (Eigen::VectorXd(6) << 1.0, 4.0, 2.0, 3.0, 8.0, 0.5).finished();

}  // namespace

TEST(TargetEncoderReference, TablesAndTransformsMatchTheFormula) {
    const auto files = korva_test::fixture_files("target_encoder");
    // Without this check an empty fixture directory would let the loop below pass with nothing
    // compared.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const auto fx = korva_test::Fixture::load(file);
        const std::string what = file.filename().string();
        const TargetEncoderWrapper enc = fitted(fx);

        for (const std::string& name : fx.tokens("cat_cols")) {
            const Table& table = enc.encoding_table(name);
            const auto& keys = fx.tokens("table_keys_" + name);
            const Eigen::VectorXd values = fx.vector("table_values_" + name);
            // Asserted rather than expected, because the loop below indexes the table by the
            // number of keys.
            ASSERT_EQ(table.n_rows(), keys.size()) << what << " " << name;
            EXPECT_EQ(table.names(), (std::vector<std::string>{"Original Value", "Encoded Value"}));
            for (std::size_t r = 0; r < keys.size(); ++r) {
                // A category learned from missing entries has no text in its row of the table; the
                // fixture writes that key as "<missing>". The comparison row by row also fixes the
                // order of the categories.
                EXPECT_EQ(table.column(0).text(r).value_or("<missing>"), keys[r]) << what << " " << name;
                EXPECT_NEAR(table.column(1).number(r), values[static_cast<Eigen::Index>(r)], tol) << what << " " << name;
            }
        }
        const Table train = korva_test::fixture_table(fx, false);
        const Table query = korva_test::fixture_table(fx, true);
        const Table encoded = enc.transform(train);
        EXPECT_EQ(encoded.names(), train.names());
        // The output is numeric throughout: columns that are not encoded are converted to reals as
        // well.
        for (std::size_t j = 0; j < encoded.n_cols(); ++j) EXPECT_EQ(encoded.column(j).kind(), Column::Kind::Real);
        expect_matrix_near(fx.matrix("train_encoded"), encoded.to_matrix(), what + " training table");
        expect_matrix_near(fx.matrix("query_encoded"), enc.transform(query).to_matrix(), what + " query table");
        // Each query row on its own, as a labelled row of mixed cells.
        for (std::size_t r = 0; r < query.n_rows(); ++r) {
            std::vector<TextCell> cells;
            for (std::size_t j = 0; j < query.n_cols(); ++j) {
                const Column& c = query.column(j);
                // Text cells are copied as they are, so a missing entry stays missing, while cells
                // of the other column kinds enter as numbers. The series then mixes both, and
                // encoding one row must agree with encoding the whole table.
                if (c.kind() == Column::Kind::Text)
                    cells.push_back(c.cells()[r]);
                else
                    cells.emplace_back(c.number(r));
            }
            // One row comes back as a column vector, hence the transpose before it is compared
            // with a row of the reference.
            const Eigen::VectorXd row = enc.transform(Series(Column::text("row", cells)));
            expect_matrix_near(fx.matrix("query_encoded").row(static_cast<Eigen::Index>(r)), row.transpose(),
                               what + " query row " + std::to_string(r));
        }
    }
}

// Integer codes keyed by their digits on both sides: an integer column in training and the same codes
// as floats in a matrix (the shape prediction and depth-0 models use) give the learned encodings.
TEST(TargetEncoderReference, IntegerCodesAsFloatsFindTheirCategories) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/target_encoder/integer_codes.txt");
    const TargetEncoderWrapper enc = fitted(fx);
    // `to_matrix` turns the codes into doubles, so a code 7 arrives as 7.0. It must be looked up
    // as "7", the key learned from the integer column; a key such as "7.0" would count as unseen
    // and get the target mean.
    const Eigen::MatrixXd query = korva_test::fixture_table(fx, true).to_matrix();
    expect_matrix_near(fx.matrix("query_encoded"), enc.transform(query), "query matrix");
    const Eigen::MatrixXd train = korva_test::fixture_table(fx, false).to_matrix();
    expect_matrix_near(fx.matrix("train_encoded"), enc.transform(train), "training matrix");
    expect_matrix_near(fx.matrix("query_encoded").row(0), enc.transform(query.row(0)).transpose(),
                       "one row");
}

TEST(TargetEncoderContract, MissingEntriesTakeTheMissingCategoryAndUnseenTheTargetMean) {
    TargetEncoderWrapper enc({"colour"});
    enc.fit(small_table(), small_y);
    const CategoryEncoder& colour = enc.encoders().at(0).second;
    // Missing entries form a category of their own under the key "NaN". The keys are in byte
    // order, where capital letters come before small ones.
    EXPECT_EQ(colour.categories, (std::vector<std::string>{"NaN", "blue", "red"}));
    const double missing_code = colour.encode("NaN");
    // Three spellings of a missing value, namely an empty cell, a NaN number and the text "NaN",
    // lead to the same category. "green" was not in the training table and falls back to the mean
    // of the target.
    const Table query({Column::text("colour", std::vector<TextCell>{std::monostate{}, nan_value, "green", "NaN"}),
                       Column::real("x", std::vector<double>{0.0, 0.0, 0.0, 0.0}), Column::integer("code", {1, 1, 1, 1})});
    const Table out = enc.transform(query);
    EXPECT_EQ(out.column(0).number(0), missing_code);
    EXPECT_EQ(out.column(0).number(1), missing_code);
    EXPECT_EQ(out.column(0).number(2), small_y.mean());
    EXPECT_EQ(out.column(0).number(3), missing_code);
    // The row labels of the query pass through to the encoded table.
    EXPECT_EQ(out.index(), query.index());
}

// The smoothing's variances under- or overflow for a target far from unit spread, where every
// category used to get the overall mean; the encodings follow the target's scale exactly.
TEST(TargetEncoderContract, TargetsFarFromUnitSpreadEncodeAsAtUnitSpread) {
    TargetEncoderWrapper plain({"colour"});
    plain.fit(small_table(), small_y);
    const CategoryEncoder& expected = plain.encoders().at(0).second;
    // Squares of targets near 2^1000 overflow and those near 2^-1000 underflow to zero, whereas
    // the targets themselves remain ordinary doubles.
    for (const int e : {-1000, -100, 100, 1000}) {
        TargetEncoderWrapper scaled({"colour"});
        scaled.fit(small_table(), Eigen::VectorXd(small_y * std::ldexp(1.0, e)));
        const CategoryEncoder& colour = scaled.encoders().at(0).second;
        ASSERT_EQ(colour.encodings.size(), expected.encodings.size()) << e;
        // Multiplying by a power of two changes only the exponent as long as the result stays in
        // the normal range. The two fits must therefore agree bit for bit, and no tolerance is
        // needed.
        for (std::size_t k = 0; k < colour.encodings.size(); ++k)
            EXPECT_EQ(colour.encodings[k], std::ldexp(expected.encodings[k], e)) << e << " " << k;
        EXPECT_EQ(colour.target_mean, std::ldexp(expected.target_mean, e)) << e;
    }
}

TEST(TargetEncoderContract, ColumnsAreFoundByTheirTrainingPositions) {
    TargetEncoderWrapper enc({"code"});
    enc.fit(small_table(), small_y);
    // Fitting records each categorical column's name with its position in the training table.
    EXPECT_EQ(enc.cat_col_indices(), (std::vector<std::pair<std::string, std::size_t>>{{"code", 2}}));
    // The same values under other names and another order: whatever stands at position 2 is encoded.
    const Table reordered({Column::integer("code", {3, 7}), Column::real("x", std::vector<double>{1.5, 2.5}), Column::real("other", std::vector<double>{7.0, 3.0})});
    const Table out = enc.transform(reordered);
    const CategoryEncoder& code = enc.encoders().at(0).second;
    // Position 0 is merely converted, although its column is now the one called "code". Position 2
    // is encoded despite its new name, and its real 7.0 finds the category "7".
    EXPECT_EQ(out.column(0).number(0), 3.0);
    EXPECT_EQ(out.column(2).number(0), code.encode("7"));
    EXPECT_EQ(out.column(2).number(1), code.encode("3"));
    // Two columns cannot supply position 2.
    EXPECT_THROW((void)enc.transform(Eigen::MatrixXd::Zero(2, 2)), ValueError);
}

TEST(TargetEncoderContract, FitIsAllOrNothing) {
    // "colour" could be fitted but "absent" cannot. The failure must leave no trace of the first
    // column, or the encoder would look fitted with only part of its columns.
    TargetEncoderWrapper enc({"colour", "absent"});
    EXPECT_THROW(enc.fit(small_table(), small_y), ValueError);
    EXPECT_TRUE(enc.cat_col_indices().empty());
    EXPECT_TRUE(enc.encoding_tables().empty());
    // Use before a successful fit has an error type of its own, distinct from the `ValueError` for
    // bad input.
    EXPECT_THROW((void)enc.transform(small_table()), AttributeError);  // still unfitted

    TargetEncoderWrapper ok({"colour"});
    ok.fit(small_table(), small_y);
    // Five targets for six rows, and after that a target with a NaN, are both refused on an
    // encoder that already holds a fit.
    const Eigen::VectorXd short_y = small_y.head(5);
    EXPECT_THROW(ok.fit(small_table(), short_y), ValueError);
    Eigen::VectorXd bad_y = small_y;
    bad_y[1] = nan_value;
    EXPECT_THROW(ok.fit(small_table(), bad_y), ValueError);
    // The three categories are "NaN", "blue" and "red" from the first fit.
    EXPECT_EQ(ok.encoding_table("colour").n_rows(), 3u);  // the earlier fit is intact
}

TEST(TargetEncoderContract, WithoutCategoricalColumnsTransformOnlyConverts) {
    TargetEncoderWrapper enc(std::vector<std::string>{});
    // Only "x" and "code" are kept, in that order, so the integer column now stands at position 1.
    // With no names to encode, it comes back as reals with the same values, and a matrix comes
    // back equal to its input.
    enc.fit(small_table().select(std::vector<std::size_t>{1, 2}), small_y);
    const Table out = enc.transform(small_table().select(std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(out.column(1).kind(), Column::Kind::Real);
    EXPECT_EQ(out.column(1).number(2), 7.0);
    const Eigen::MatrixXd m = Eigen::MatrixXd::Constant(2, 3, 1.5);
    EXPECT_EQ(enc.transform(m), m);
}

TEST(TargetEncoderContract, TextInANonCategoricalColumnIsAValueError) {
    TargetEncoderWrapper enc({"colour"});
    enc.fit(small_table(), small_y);
    // The query keeps the training layout of three columns, so the failure comes from the text at
    // position 1 and not from the width.
    const Table query({Column::text("colour", std::vector<std::string>{"red"}),
                       Column::text("x", std::vector<std::string>{"abc"}), Column::integer("code", {3})});
    try {
        (void)enc.transform(query);
        ADD_FAILURE() << "text in a numeric column was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "could not convert string to float: 'abc'");
    }
    // A number written as text is a number.
    const Table numeric_text({Column::text("colour", std::vector<std::string>{"red"}),
                              Column::text("x", std::vector<std::string>{" 2.5"}), Column::integer("code", {3})});
    // The leading space in " 2.5" does not prevent the conversion.
    EXPECT_EQ(enc.transform(numeric_text).column(1).number(0), 2.5);
}

TEST(TargetEncoderContract, RepeatedNamesAreEncodedOnce) {
    TargetEncoderWrapper enc({"colour", "colour"});
    enc.fit(small_table(), small_y);
    // A repeated name is dropped, so one encoder remains and the result is a single application of
    // the encoding of "red".
    EXPECT_EQ(enc.cat_cols().size(), 1u);
    const CategoryEncoder& colour = enc.encoders().at(0).second;
    EXPECT_EQ(enc.transform(small_table()).column(0).number(0), colour.encode("red"));
}

// Inputs of another width than the training table are refused in every form, narrower or wider.
TEST(TargetEncoderContract, InputsOfAnotherWidthAreAValueError) {
    TargetEncoderWrapper enc({"colour"});
    enc.fit(small_table(), small_y);
    struct Case {
        const char* name;
        // The forms of `transform` return different types, a table, a matrix or a vector. Each
        // lambda discards its result so that they all fit one signature.
        std::function<void()> transform;
        const char* message;
    } const cases[] = {
        {"a wider table",
         [&] {
             // Starts from a fresh table, so widening it does not affect the other cases.
             Table wide = small_table();
             wide.add_column(Column::real("extra", std::vector<double>(6, 0.0)));
             (void)enc.transform(wide);
         },
         "X has 4 features, but TargetEncoderWrapper is expecting 3 features as input."},
        {"a narrower matrix", [&] { (void)enc.transform(Eigen::MatrixXd::Zero(2, 2)); },
         "X has 2 features, but TargetEncoderWrapper is expecting 3 features as input."},
        {"a wider row", [&] { (void)enc.transform(Eigen::VectorXd::Zero(5)); },
         "X has 5 features, but TargetEncoderWrapper is expecting 3 features as input."},
        {"a narrower series",
         [&] { (void)enc.transform(Series(Column::real("row", std::vector<double>{1.0, 2.0}))); },
         "X has 2 features, but TargetEncoderWrapper is expecting 3 features as input."},
    };
    for (const Case& c : cases) {
        // Each form of input has to reach the same width check. A vector or a series counts as one
        // row, so its length is its number of features: `Zero(5)` means five features, not five
        // rows.
        try {
            c.transform();
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(TargetEncoderContract, EncoderWithMoreCategoriesThanEncodingsIsAValueError) {
    // The members can be set directly, so the two lists can disagree in length. "c" is the third
    // category, at index 2, while the encodings end at index 1; `encode` must report the mismatch
    // rather than read past the end.
    CategoryEncoder encoder{.categories = {"a", "b", "c"}, .encodings = {1.0, 2.0}, .target_mean = 0.0};
    try {
        (void)encoder.encode("c");
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "CategoryEncoder has 3 categories but 2 encodings");
    }
}

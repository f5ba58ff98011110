// The training predictors encoded and as stored, with up to two query rows encoded alike.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "model/encoding.hpp"

using namespace korva_free;
using korva_free::model::get_X_encoded;

namespace {

// Passes a stored training table through get_X_encoded, which drops the leaf id, target and fits
// and returns the predictors twice: as numbers for the model and as they were stored. Given a list
// of categorical columns it needs a fitted encoder, which is also applied to the queries. Without
// that list, text cells are read as numbers.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// As the training driver stores it: leaf id, the predictors (missing kept), the target, the fits.
Table training_table() {
    // The second row lacks both its shop and its price, so it shows the two treatments of missing
    // entries side by side.
    return Table({Column::integer("Node_ID", {2, 3, 3, 2}),
                  Column::text("shop", std::vector<TextCell>{"north", std::monostate{}, "south", "north"}),
                  Column::real("price", std::vector<double>{1.5, nan_value, 3.0, 4.0}),
                  Column::real("y", std::vector<double>{10, 20, 30, 40}),
                  Column::real("y_hat", std::vector<double>{11, 19, 31, 39})});
}

// The encoder must learn "NaN" as a category of its own, or the stored missing shop would have no
// code learnt in training. Rows and targets match those of training_table.
TargetEncoderWrapper fitted_encoder() {
    TargetEncoderWrapper enc({"shop"});
    // Fitted as the driver fits it: missing categorical entries handed over as the text "NaN".
    const Table predictors({Column::text("shop", std::vector<std::string>{"north", "NaN", "south", "north"}),
                            Column::real("price", std::vector<double>{1.5, nan_value, 3.0, 4.0})});
    enc.fit(predictors, (Eigen::VectorXd(4) << 10, 20, 30, 40).finished());
    return enc;
}

}  // namespace

TEST(EncodedTraining, WithCategoricalPredictorsEverythingGoesThroughTheEncoder) {
    const std::optional<TargetEncoderWrapper> enc = fitted_encoder();
    const Table query({Column::text("shop", std::vector<std::string>{"south"}), Column::real("price", std::vector<double>{2.0})});
    // Index 0 counts among the predictors, after Node_ID is dropped, so it means shop and not the
    // first stored column.
    const auto out = get_X_encoded(training_table(), std::vector<int>{0}, enc, query);

    EXPECT_EQ(out.X_encoded.names(), (std::vector<std::string>{"shop", "price"}));
    EXPECT_EQ(out.X_encoded.n_rows(), 4u);
    const CategoryEncoder& shop = enc->encoders().at(0).second;
    // Expected codes come from the encoder itself, so the test holds whatever encoding formula it
    // uses.
    EXPECT_EQ(out.X_encoded.column(0).number(0), shop.encode("north"));
    EXPECT_EQ(out.X_encoded.column(0).number(1), shop.encode("NaN"));  // the stored missing entry, as in training
    EXPECT_TRUE(std::isnan(out.X_encoded.column(1).number(1)));       // numeric missing values stay missing

    // The stored predictors themselves: categories and missing values as they were.
    EXPECT_EQ(out.X_train_copy.names(), out.X_encoded.names());
    EXPECT_EQ(out.X_train_copy.column(0).text(0), "north");
    // The copy keeps the entry missing, although the encoded table gives the same cell the code of
    // "NaN".
    EXPECT_TRUE(out.X_train_copy.column(0).is_missing(1));

    // The next lines dereference the query, so the test must stop if it is absent.
    ASSERT_TRUE(out.x);
    EXPECT_EQ(out.x->column(0).number(0), shop.encode("south"));
    EXPECT_EQ(out.x->column(1).number(0), 2.0);
    EXPECT_FALSE(out.x2);
}

TEST(EncodedTraining, WhichQueriesAreEncodedDependsOnWhichAreGiven) {
    // Column b holds digits as text. With no categorical list it must come back as a real column,
    // with "3" turned into 3.0.
    const Table numeric_training({Column::integer("Node_ID", {1, 1}), Column::real("a", std::vector<double>{1, 2}),
                                  Column::text("b", std::vector<std::string>{"3", "4"}),
                                  Column::real("y", std::vector<double>{0, 1}), Column::real("y_hat", std::vector<double>{0, 1})});
    const Table q1({Column::real("a", std::vector<double>{5}), Column::real("b", std::vector<double>{6})});
    const Table q2({Column::real("a", std::vector<double>{7}), Column::real("b", std::vector<double>{8})});
    struct Case {
        const char* name;
        std::optional<Table> x, x2;
        bool has_x, has_x2;
    };
    // The second query counts only alongside a first. The last row fixes this: q2 alone yields
    // neither result.
    const Case cases[] = {{"neither", std::nullopt, std::nullopt, false, false},
                          {"first only", q1, std::nullopt, true, false},
                          {"both", q1, q2, true, true},
                          {"second only is not used", std::nullopt, q2, false, false}};
    for (const Case& c : cases) {
        const auto out = get_X_encoded(numeric_training, std::nullopt, std::nullopt, c.x, c.x2);
        EXPECT_EQ(out.x.has_value(), c.has_x) << c.name;
        EXPECT_EQ(out.x2.has_value(), c.has_x2) << c.name;
        // The training part must not depend on the queries, so each case expects the same rows,
        // (1, 3) and (2, 4).
        EXPECT_EQ(out.X_encoded.to_matrix(), (Eigen::MatrixXd(2, 2) << 1, 3, 2, 4).finished()) << c.name;
        EXPECT_EQ(out.X_encoded.column(1).kind(), Column::Kind::Real) << c.name;
        if (c.has_x2) {
            // 8 is b in q2, while q1 has 6 there, so a mix-up of the two queries would show.
            EXPECT_EQ(out.x2->column(1).number(0), 8.0);
        }
    }
}

TEST(EncodedTraining, BeforeFitIsAnError) {
    // Two states raise the same error: no stored training table, and a categorical list without an
    // encoder to go with it.
    EXPECT_THROW((void)get_X_encoded(std::nullopt, std::nullopt, std::nullopt), AttributeError);
    EXPECT_THROW((void)get_X_encoded(training_table(), std::vector<int>{0}, std::nullopt), AttributeError);
}

// A first look at korva_free: a small table of the kind the library is for (numeric columns, a text
// categorical column, some missing values, a piecewise-linear target) and a configured model.
#include <korva_free/korva_free.hpp>

// Until `fit` lands, the demo calls the library's own data-preparation steps directly.
#include "model/imputation.hpp"
#include "model/scaling.hpp"
#include "model/shared_routines.hpp"

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

using namespace korva_free;

namespace {

struct Data {
    Table X;
    Series y;
};

Data make_data(std::size_t n) {
    std::mt19937 rng(123);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.5);
    const std::vector<std::string> regions = {"north", "south", "east", "west"};

    std::vector<double> size(n), age(n), rooms(n), price(n);
    std::vector<std::string> region(n);
    for (std::size_t i = 0; i < n; ++i) {
        size[i] = 40.0 + 160.0 * unit(rng);
        age[i] = std::floor(60.0 * unit(rng));
        rooms[i] = 1.0 + std::floor(5.0 * unit(rng));
        region[i] = regions[i % regions.size()];
        // Two regimes: new buildings gain value with size faster than old ones.
        const double slope = age[i] < 20.0 ? 3.0 : 1.5;
        const double regional = region[i] == "south" ? 40.0 : 0.0;
        price[i] = 50.0 + slope * size[i] + 8.0 * rooms[i] + regional + noise(rng);
        if (i % 17 == 5) age[i] = std::numeric_limits<double>::quiet_NaN();  // unknown construction year
    }
    Table X({Column::real("size_m2", size), Column::real("age", age), Column::real("rooms", rooms),
             Column::text("region", region)});
    return {std::move(X), Series(Column::real("price", price))};
}

}  // namespace

int main() {
    const Data data = make_data(200);
    std::cout << "Training data: " << data.X.n_rows() << " rows, " << data.X.n_cols() << " predictors\n";
    std::cout << data.X.take_rows({0, 1, 2, 3, 4, 5}).to_string() << "\n\n";

    KORVARegressor korva({.max_depth = 2, .CV = "standard"});
    std::cout << korva << "\n\n";

    // The pieces a leaf model is made of: the categorical column encoded from the target, missing
    // values filled with the column median, the columns scaled, and a relaxed lasso fitted on them.
    TargetEncoderWrapper encoder({"region"});
    encoder.fit(data.X, data.y);
    Eigen::MatrixXd encoded = encoder.transform(data.X).to_matrix();
    korva.df_NAs = Table();  // what `fit` records when the training predictors have missing values
    korva.stat_vals = model::get_col_stat(korva, encoded, korva.NA_method);
    const Eigen::MatrixXd filled = model::fill_NAs(korva, encoded);
    const auto scaler = model::scale_X(korva, filled);
    Sarvo leaf;
    leaf.fit(scaler->transform(filled), data.y.to_vector());
    const Eigen::VectorXd betas = model::unscale_betas(*leaf.intercept_, *leaf.coef_, filled.cols(), scaler);

    std::cout << "Relaxed lasso on the whole table (theta* = " << *leaf.theta_star_ << "):\n";
    const auto names = data.X.names();
    std::cout << "  intercept  " << model::smart_round_str(betas[0]) << '\n';
    for (std::size_t j = 0; j < names.size(); ++j) {
        std::cout << "  " << names[j] << std::string(11 - names[j].size(), ' ')
                  << model::smart_round_str(betas[static_cast<Eigen::Index>(j) + 1]) << '\n';
    }
    return 0;
}

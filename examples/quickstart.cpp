// A first look at korva_free: a small table of the kind the library is for (numeric columns, a text
// categorical column, some missing values, a piecewise-linear target), a model with every default
// fitted on it (the depth chosen by progressive cross-validation), and predictions for new rows, one
// with a missing value and one with a region never seen in training; then a plain-language explanation of
// one of them and a comparison of two.
#include <korva_free/korva_free.hpp>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

using namespace korva_free;

namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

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
        if (i % 17 == 5) age[i] = kMissing;  // unknown construction year
    }
    Table X({Column::real("size_m2", size), Column::real("age", age), Column::real("rooms", rooms),
             Column::text("region", region)});
    return {std::move(X), Series(Column::real("price", price))};
}

// New flats to price: an ordinary one, one of unknown age, one in a region the model has not seen.
Table new_rows() {
    using Values = std::vector<double>;
    return Table({Column::real("size_m2", Values{120.0, 80.0, 150.0}), Column::real("age", Values{5.0, kMissing, 40.0}),
                  Column::real("rooms", Values{3.0, 2.0, 4.0}),
                  Column::text("region", std::vector<std::string>{"south", "north", "harbour"})});
}

}  // namespace

int main() {
    const Data data = make_data(200);
    std::cout << "Training data: " << data.X.n_rows() << " rows, " << data.X.n_cols() << " predictors\n";
    std::cout << data.X.take_rows({0, 1, 2, 3, 4, 5}).to_string() << "\n\n";

    // Every default: progressive cross-validation chooses the depth; the region (column 3) is
    // target-encoded.
    KORVARegressor korva;
    std::cout << korva << "\n\n";
    korva.fit(data.X, data.y, {.catvar = std::vector<int>{3}});

    std::cout << "Tree: " << korva.num_nodes << " nodes, " << korva.num_leaves << " leaves, depth "
              << *korva.tree_depth << "\n\n";

    const Table flats = new_rows();
    const Eigen::VectorXd prices = korva.predict(flats);
    std::cout << "Predicted prices of new flats:\n" << flats.to_string() << "\n";
    for (Eigen::Index i = 0; i < prices.size(); ++i) std::cout << "  row " << i << ": " << prices[i] << "\n";

    // Why the first flat is priced as it is, in a few plain sentences (summary mode draws no chart).
    std::cout << "\n";
    korva.explain(flats.take_rows({0}), {.mode = "summary"});

    // What sets the first and the third flat apart, and how much each difference moves the price.
    std::cout << "\n";
    korva.compare(flats.take_rows({0}), flats.take_rows({2}), {.mode = "summary"});
    return 0;
}

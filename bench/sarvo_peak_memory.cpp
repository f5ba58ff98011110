// One Sarvo().fit on a 1000000 x 20 leaf-model problem (the matrix alone is 160 MB), for measuring the
// peak resident memory of the whole process from outside: /usr/bin/time -v bench/sarvo_peak_memory.
// Prints the chosen penalty position and relaxation factor.
#include <iostream>

#include "korva_free/sarvo.hpp"
#include "leaf_problems.hpp"

int main() {
    const korva_bench::LeafProblem pr = korva_bench::make_leaf_problem(1000000, 20);
    korva_free::Sarvo model;
    model.fit(pr.X, pr.y);
    std::cout << "lambda_star_idx_ " << model.lambda_star_idx_.value_or(-1) << " theta_star_ "
              << model.theta_star_.value_or(-1.0) << '\n';
}

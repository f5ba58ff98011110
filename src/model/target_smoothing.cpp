#include "model/target_smoothing.hpp"

#include <cmath>
#include <map>

#include "korva_free/errors.hpp"
#include "model/shared_routines.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::model {

namespace {

// Population variance around a known mean, summed in row order.
double population_variance(const std::vector<double>& values, double mean) {
    double squares = 0.0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    return squares / static_cast<double>(values.size());
}

double mean_of(const std::vector<double>& values) {
    const auto n = static_cast<Eigen::Index>(values.size());
    return linalg::pairwise_sum(values.data(), n) / static_cast<double>(n);
}

}  // namespace

void check_target(const Eigen::VectorXd& y) {
    if (y.size() == 0) throw ValueError("cannot fit the target encoder on an empty target");
    for (Eigen::Index i = 0; i < y.size(); ++i)
        if (std::isnan(y[i])) throw ValueError("Input y contains NaN.");
}

CategoryEncoder fit_category_encoder(const std::vector<std::string>& keys, const Eigen::VectorXd& y) {
    // The variances underflow or overflow for a target far from unit spread, and every category would
    // get the overall mean: such a target is encoded at unit spread and the encodings scaled back.
    if (const int e = spread_exponent(y); e != 0) {
        CategoryEncoder encoder = fit_category_encoder(keys, y * std::ldexp(1.0, e));
        for (double& encoding : encoder.encodings) encoding = std::ldexp(encoding, -e);
        encoder.target_mean = std::ldexp(encoder.target_mean, -e);
        return encoder;
    }
    const std::vector<double> all(y.data(), y.data() + y.size());
    const double overall_mean = mean_of(all);
    const double tau2 = population_variance(all, overall_mean);

    // std::map orders the keys by character code, the order of the encoding table.
    std::map<std::string, std::vector<double>> rows_of;
    for (std::size_t r = 0; r < keys.size(); ++r) rows_of[keys[r]].push_back(y[static_cast<Eigen::Index>(r)]);

    CategoryEncoder encoder;
    encoder.target_mean = overall_mean;
    for (const auto& [key, values] : rows_of) {
        const double n = static_cast<double>(values.size());
        const double mean = mean_of(values);
        const double sigma2 = population_variance(values, mean);
        const double lambda = n * tau2 / (n * tau2 + sigma2);
        encoder.categories.push_back(key);
        encoder.encodings.push_back(std::isnan(lambda) ? overall_mean
                                                       : lambda * mean + (1.0 - lambda) * overall_mean);
    }
    return encoder;
}

}  // namespace korva_free::model

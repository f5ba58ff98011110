#pragma once
// The working matrix and the model state that fit leaves before depth selection, for the
// cross-validation tests.
#include <Eigen/Core>

#include <string>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "model/settings.hpp"
#include "support/piecewise_data.hpp"

namespace korva_test {

// The settings and state fit holds before it calls depth selection on `dataset`.
struct PreparedFit {
    korva_free::KORVASettings settings;
    korva_free::KORVAState state;
    Eigen::MatrixXd dataset;
    std::vector<double> trunc_list = {3, -0.01, -0.02, -0.04, -0.07, -0.11, -0.16, -0.22, -0.29, -0.37, -0.5, -1, -2};
};

inline PreparedFit prepared_fit(Eigen::MatrixXd dataset, korva_free::KORVAOptions options) {
    PreparedFit f{.settings = korva_free::model::settings_from(options), .state = {}, .dataset = std::move(dataset)};
    const Eigen::Index p = f.dataset.cols() - 1;
    const Eigen::VectorXd y = f.dataset.col(p);
    f.state.p_root = static_cast<int>(p);
    f.state.n_root = static_cast<int>(f.dataset.rows());
    f.state.Ymin_root = f.state.YLB_root0 = y.minCoeff();
    f.state.Ymax_root = f.state.YUB_root0 = y.maxCoeff();
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    f.state.colnamesX = names;
    if (f.settings.TS) f.state.notStationary = false;
    return f;
}

}  // namespace korva_test

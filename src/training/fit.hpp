#pragma once
// The training driver behind `KORVARegressor::fit`: from the banner to the fitted state. It takes the
// settings a fit starts from and the model's previous state, and returns the settings as this fit
// settled them with the new state; the caller stores both.
#include <Eigen/Core>
#include <exception>
#include <iosfwd>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::training {

struct FitOutcome {
    KORVASettings settings;    // the options as this fit rewrote them
    KORVAState state;          // the fitted state
    std::exception_ptr error;  // the failure that ended the fit; `state` keeps what was set before it
};

// Errors found before any state is touched (rows of X and Y that do not pair, a text target that is not
// a number) are thrown from here; every later one is returned in `error`. The inputs are copied before
// `previous` is taken over, so they may refer into it. Everything the fit prints is written to `out`, as
// it goes.
FitOutcome fit(const KORVASettings& settings, KORVAState&& previous, const Table& X, const Series& Y,
               const FitOptions& options, std::ostream& out);
FitOutcome fit(const KORVASettings& settings, KORVAState&& previous, const Eigen::MatrixXd& X,
               const Eigen::VectorXd& Y, const FitOptions& options, std::ostream& out);

}  // namespace korva_free::training

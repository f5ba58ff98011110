#pragma once
// The units a fit works in. Growth, the leaf models and the depth selection meet thresholds made for
// data of about unit spread: penalty paths that floor at 1e-15, zero spreads below 10·eps, sums of
// squares that underflow below 1e-154 or overflow above 1e154. A target whose spread is far from 1 is
// therefore fitted multiplied by a power of two, which is exact, and every fitted value in target
// units is mapped back afterwards (sums of squares by the square of the power). A target of ordinary
// spread is fitted as it is, to the last bit.
#include <optional>

#include "korva_free/korva_state.hpp"
#include "training/training_input.hpp"

namespace korva_free::training {

class FitUnits {
public:
    // Chooses the units for the target of `data` and, when they are not the caller's, puts the
    // caller's prediction bounds on `state` into them.
    FitUnits(const TrainingData& data, KORVAState& state);
    // Back in the caller's units, also when the fit failed: the bounds, the root target statistics
    // once the plan wrote them, the depth-0 model and a tree grown by this fit.
    ~FitUnits();
    FitUnits(const FitUnits&) = delete;
    FitUnits& operator=(const FitUnits&) = delete;

    // The data the fit works on: the caller's, or a copy whose target values are rescaled (the target
    // series keeps the caller's values, so category encodings stay in the caller's units).
    const TrainingData& data() const { return rescaled_ ? *rescaled_ : caller_; }
    // The training plan has written the root target statistics and bounds in the fit's units.
    void planned() { planned_ = true; }

private:
    const TrainingData& caller_;
    KORVAState& state_;
    int exponent_ = 0;  // fit units = caller units · 2^exponent_
    std::optional<TrainingData> rescaled_;
    double y_LB_ = 0, y_UB_ = 0;        // the caller's bounds
    const Node* earlier_root_ = nullptr;  // a tree left by an earlier fit stays in the caller's units
    bool planned_ = false;
};

}  // namespace korva_free::training

#pragma once
// Which predictors get an accumulated-local-effects panel, and the training predictors the panels are
// drawn from: missing values reported and filled with the column medians.
#include <Eigen/Core>
#include <iosfwd>
#include <vector>

#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free::importance {

inline constexpr std::size_t kMaxAlePanels = 24;

// "auto": every predictor below 25 of them, else the 24 with the highest `scores` (highest first;
// with `model_class` a line says so); a list: its entries (0-based positions, order and repeats
// kept), the first 24 with a line when it is longer; anything else: none. The lines go to `out`.
// ValueError for a list entry that is not an integer from 0 to p − 1.
std::vector<Eigen::Index> ale_selection(const Value& ALE_plot, std::size_t p, const Eigen::VectorXd& scores,
                                        bool model_class, std::ostream& out);

// The encoded training predictors with every missing cell filled with its column's median, after the
// notes on missing training values (printed only when training had some).
Table ale_training_frame(const KORVAState& state, const Table& X_encoded, std::ostream& out);

}  // namespace korva_free::importance

#pragma once
// The target-encoding tables that follow a coefficient table: one for each categorical predictor
// shown in it, in the model's `catvar` order, sorted by "Encoded Value" and printed without row labels.
#include <string>
#include <vector>

#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::reports {

// The encoding table the encoder keeps for the predictor `name`; none when it keeps no table for it.
const Table* encoding_table(const TargetEncoderWrapper& encoder, const std::string& name);

// The rows of an encoding table in ascending "Encoded Value", missing encodings last; equal
// encodings keep their order.
Table sorted_by_encoding(const Table& mapping);

// Nothing unless `enc_table` is set, the model has categorical predictors and some have a nonzero
// coefficient (`num_catvars_in_sum_table` > 0). A predictor is shown when its name is exactly one
// of `colnamesX_nz` (a name in parentheses, p > 0.5, does not match); one without an encoding table
// is skipped. AttributeError when the model has categorical predictors but no fitted encoder.
std::string encoding_tables_text(const KORVAState& state, bool enc_table, int num_catvars_in_sum_table,
                                 const std::vector<std::string>& colnamesX_nz);

}  // namespace korva_free::reports

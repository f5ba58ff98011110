#pragma once
// The whole public surface of korva_free.
#include "korva_free/errors.hpp"
#include "korva_free/feature_importance.hpp"
#include "korva_free/korva_options.hpp"
#include "korva_free/korva_regressor.hpp"
#include "korva_free/node.hpp"
#include "korva_free/scaler.hpp"
#include "korva_free/table.hpp"
#include "korva_free/target_encoder.hpp"
#include "korva_free/turbosolve.hpp"
#include "korva_free/value.hpp"
#include "korva_free/warnings.hpp"

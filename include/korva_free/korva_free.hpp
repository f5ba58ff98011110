#pragma once
// The whole public surface of korva_free.
#include "korva_free/errors.hpp"
#include "korva_free/table.hpp"
#include "korva_free/value.hpp"
#include "korva_free/warnings.hpp"

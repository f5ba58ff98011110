#pragma once
// numpy's text of a one-dimensional float64 array, str(a) with numpy 1.24's default print options:
// every element through one float format chosen for the whole array (positional with at most 8
// fraction digits, or scientific when magnitudes are below 1e-4, from 1e8 on, or spread more than
// 1000-fold), elements separated by one blank inside brackets, lines wrapped at 75 characters, and
// arrays of more than 1000 elements summarised as their first and last three. (Subnormal magnitudes
// aside: there numpy's Dragon4 may keep one digit more than the shortest round trip.)
#include <span>
#include <string>

namespace korva_free::pyfmt {

// str(numpy.array(values)): "[12.3  0.5]", "[1. 2.]", "[1.e-05 1.e+00]", "[nan inf]", "[]".
std::string numpy_array_str(std::span<const double> values);

}  // namespace korva_free::pyfmt

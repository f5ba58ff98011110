#pragma once
// The two vector operations of the coordinate-descent inner loops. Their summation order is fixed
// by the source (eight interleaved partial sums, combined in one fixed tree), not by the instruction
// set, so every machine computes the same bits; on x86-64 an AVX2 build of the same code is picked
// at load time where the processor has it.
#include <Eigen/Core>

namespace korva_free::learn::detail {

// a'b over n entries.
double dot(const double* a, const double* b, Eigen::Index n);

// r += c x over n entries.
void add_scaled(double c, const double* x, double* r, Eigen::Index n);

}  // namespace korva_free::learn::detail

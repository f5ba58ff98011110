#pragma once
// The dense linear algebra of the library: LAPACK and BLAS through narrow wrappers (single-threaded),
// plus numpy's summation order.
#include "platform/linalg/dense_solve.hpp"
#include "platform/linalg/linspace.hpp"
#include "platform/linalg/lstsq.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/linalg/products.hpp"
#include "platform/linalg/qr.hpp"

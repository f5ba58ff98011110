#pragma once
// Plumbing shared by the LAPACK wrappers: the one-time switch of OpenBLAS to a single thread, and the
// conversion of Eigen sizes to LAPACK's integer type.
#include <Eigen/Core>

#include <lapacke.h>

namespace korva_free::linalg::detail {

// Puts OpenBLAS on one thread the first time any wrapper runs: the library starts no threads of its
// own, and one thread keeps results independent of the machine's core count.
void ensure_single_threaded();

// `size` as lapack_int; a ValueError when it does not fit.
lapack_int lapack_size(Eigen::Index size);

// A leading dimension for LAPACK: at least 1, as LAPACK demands even for empty matrices.
lapack_int leading_dimension(Eigen::Index rows);

// Raises ValueError for a LAPACK report of an illegal argument (info < 0), a fault of this library.
void check_arguments(lapack_int info, const char* routine);

}  // namespace korva_free::linalg::detail

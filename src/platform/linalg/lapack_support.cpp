/*
 * Guards the LAPACK calls: sets the thread count once per process, narrows sizes with a range
 * check and turns a negative info into an exception.
 */
#include "platform/linalg/lapack_support.hpp"

#include "korva_free/errors.hpp"

#include <limits>
#include <mutex>
#include <string>

extern "C" void openblas_set_num_threads(int);

namespace korva_free::linalg::detail {

void ensure_single_threaded() {
    // Concurrent first callers wait until the switch is done, so none goes on before it.
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

lapack_int lapack_size(Eigen::Index size) {
    if (size < 0 || size > std::numeric_limits<lapack_int>::max())
        throw ValueError("matrix dimension " + std::to_string(size) + " is out of LAPACK's range");
    return static_cast<lapack_int>(size);
}

lapack_int leading_dimension(Eigen::Index rows) { return rows < 1 ? 1 : lapack_size(rows); }

void check_arguments(lapack_int info, const char* routine) {
    // Zero and positive values pass through for the caller to judge.
    if (info < 0)
        throw ValueError("LAPACK reported an illegal value in " + std::to_string(-info) + "-th argument of " +
                         routine);
}

}  // namespace korva_free::linalg::detail

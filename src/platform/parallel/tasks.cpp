/*
 * Turns an optional job setting into a thread count of at least one, refusing zero.
 */
#include "platform/parallel/tasks.hpp"

#include "korva_free/errors.hpp"

namespace korva_free::parallel {

int effective_jobs(const std::optional<int>& n_jobs) {
    if (!n_jobs) return 1;
    if (*n_jobs == 0) throw ValueError("n_jobs == 0 in Parallel has no meaning");
    if (*n_jobs > 0) return *n_jobs;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // On 8 cores, -2 gives 8 + 1 − 2 = 7 and -20 gives 1.
    return std::max(1, cores + 1 + *n_jobs);
}

}  // namespace korva_free::parallel

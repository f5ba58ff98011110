#pragma once
// A small pool for independent tasks: task(0) … task(n − 1) run on up to `jobs` threads, each task
// writing only its own results, so the outcome does not depend on the number of threads.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace korva_free::parallel {

// The number of threads an `n_jobs` setting asks for, as joblib reads it: None is one thread, a
// positive count is itself, -1 is one per core, -2 all cores but one, and so on (at least one).
// ValueError "n_jobs == 0 in Parallel has no meaning" for 0.
int effective_jobs(const std::optional<int>& n_jobs);

// Runs every task; the first failure by task order is rethrown once all have finished.
template <class Task>
void run_tasks(std::size_t n, int jobs, const Task& task) {
    std::vector<std::exception_ptr> errors(n);
    auto guarded = [&](std::size_t i) {
        try {
            task(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    const std::size_t threads = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, jobs)));
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) guarded(i);
    } else {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (std::size_t i = next++; i < n; i = next++) guarded(i);
            });
        for (auto& th : pool) th.join();
    }
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace korva_free::parallel

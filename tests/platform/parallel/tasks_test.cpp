// The task pool: every task runs once whatever the thread count, the first failure by task order
// reaches the caller, and n_jobs reads as joblib reads it.
#include "platform/parallel/tasks.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"

namespace {

namespace parallel = korva_free::parallel;

TEST(TaskPool, EveryTaskRunsOnceOnAnyNumberOfThreads) {
    // One thread, fewer threads than the ten tasks, and more threads than tasks.
    for (const int jobs : {1, 3, 16}) {
        std::vector<int> runs(10, 0);
        // A skipped task leaves 0 and a repeated one doubles its value; the + 1 makes this hold
        // for task 0 too. Each task writes its own element, so no lock is needed.
        parallel::run_tasks(runs.size(), jobs, [&](std::size_t i) { runs[i] += static_cast<int>(i) + 1; });
        for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], static_cast<int>(i) + 1) << jobs;
    }
}

TEST(TaskPool, FirstFailureByTaskOrderIsRethrownAfterAllRan) {
    for (const int jobs : {1, 4}) {
        std::vector<int> ran(6, 0);
        try {
            parallel::run_tasks(ran.size(), jobs, [&](std::size_t i) {
                ran[i] = 1;
                // On four threads task 4 may throw before task 2, yet the caller must see "task
                // 2".
                if (i == 2 || i == 4) throw std::runtime_error("task " + std::to_string(i));
            });
            FAIL() << "a failing task must reach the caller";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "task 2") << jobs;
        }
        // The failures must not keep later tasks from running.
        EXPECT_EQ(ran, std::vector<int>(6, 1)) << jobs;
    }
}

TEST(TaskPool, JobCountsReadAsJoblibReadsThem) {
    EXPECT_EQ(parallel::effective_jobs(std::nullopt), 1);
    EXPECT_EQ(parallel::effective_jobs(3), 3);
    // The result depends on the machine, so just the lower bound is checked. By joblib's rule of
    // cores + 1 + n_jobs, -1000 on 8 cores would be -991, which is raised to 1.
    EXPECT_GE(parallel::effective_jobs(-1), 1);
    EXPECT_GE(parallel::effective_jobs(-1000), 1);
    try {
        parallel::effective_jobs(0);
        FAIL();
    } catch (const korva_free::ValueError& e) {
        EXPECT_STREQ(e.what(), "n_jobs == 0 in Parallel has no meaning");
    }
}

}  // namespace

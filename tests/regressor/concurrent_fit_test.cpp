// Two default fits (verboseCV 1, so every split search collects least-squares notices) running at once
// in two threads: neither crashes and each gives the tree and predictions it gives alone. Nothing in a
// fit may touch process-wide state that another fit reads, such as std::cout's buffer. Standard
// output goes to /dev/null at the file-descriptor level meanwhile: swapping std::cout's buffer while
// the threads write to it would itself be a data race.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>
#include <vector>

#include "korva_free/korva_regressor.hpp"
#include "support/piecewise_data.hpp"

using korva_free::KORVARegressor;
using korva_free::Node;

namespace {

class StdoutToDevNull {
public:
    StdoutToDevNull() {
        flush();
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~StdoutToDevNull() {
        flush();
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StdoutToDevNull(const StdoutToDevNull&) = delete;
    StdoutToDevNull& operator=(const StdoutToDevNull&) = delete;

private:
    static void flush() {
        std::cout.flush();
        std::fflush(stdout);
    }
    int saved_ = -1;
};

struct Problem {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

Problem problem(Eigen::Index n, Eigen::Index p, unsigned seed, double missing) {
    const Eigen::MatrixXd ds = korva_test::with_missing_values(
        korva_test::regression_dataset(n, p, korva_test::Target::piecewise, seed), missing, seed + 1);
    return {ds.leftCols(p), ds.col(p)};
}

// What a fit decides: in pre-order, each node's split (type, column, threshold) or leaf model
// (coefficients and bounds), exactly.
void collect(const Node& node, std::vector<double>& out) {
    if (node.left) {
        out.insert(out.end(), {static_cast<double>(*node.split_type), static_cast<double>(*node.feature_index),
                               *node.threshold});
        collect(*node.left, out);
        collect(*node.right, out);
        return;
    }
    out.insert(out.end(), node.betas->begin(), node.betas->end());
    out.insert(out.end(), {*node.yLB, *node.yUB});
}

struct Fitted {
    std::vector<double> tree;
    Eigen::VectorXd predictions;
    std::exception_ptr error;
};

Fitted fit_default(const Problem& pr) {
    Fitted f;
    try {
        KORVARegressor model;
        model.fit(pr.X, pr.y);
        collect(*model.root, f.tree);
        f.predictions = model.predict(pr.X);
    } catch (...) {
        f.error = std::current_exception();
    }
    return f;
}

}  // namespace

TEST(ConcurrentFits, TwoDefaultFitsAtOnceEqualTheSameFitsOneAfterTheOther) {
    const Problem problems[] = {problem(500, 4, 21, 0.0), problem(400, 3, 22, 0.05)};
    std::vector<Fitted> alone, together(2);
    {
        const StdoutToDevNull quiet;
        for (const Problem& pr : problems) alone.push_back(fit_default(pr));
        std::thread first([&] { together[0] = fit_default(problems[0]); });
        std::thread second([&] { together[1] = fit_default(problems[1]); });
        first.join();
        second.join();
    }
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE("problem " + std::to_string(k));
        ASSERT_FALSE(alone[k].error);
        ASSERT_FALSE(together[k].error);
        ASSERT_GT(alone[k].tree.size(), 3u) << "the fit grew a tree";
        EXPECT_EQ(together[k].tree, alone[k].tree);
        EXPECT_EQ(together[k].predictions, alone[k].predictions);
    }
}

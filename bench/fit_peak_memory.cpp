// One default KORVARegressor().fit on fit_problems.hpp's piecewise-linear data, for measuring the
// fit's peak resident memory from outside:
//   /usr/bin/time -v bench/fit_peak_memory 50000 11          (5 % missing values)
//   /usr/bin/time -v bench/fit_peak_memory 50000 11 0.05 data (the same process without the fit)
// The difference of the two "Maximum resident set size" figures is the fit's growth. The program also
// prints the peak before and after the fit as the kernel counts it, and the heap the fitted model
// itself keeps (allocated bytes while it lives, less those before the fit). Console output of the fit
// is discarded.
#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "fit_problems.hpp"
#include "korva_free/korva_regressor.hpp"

namespace {

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: fit_peak_memory n p [missing share, default 0.05] [data: build the data only]\n";
        return 2;
    }
    const Eigen::Index n = std::atol(argv[1]);
    const int p = std::atoi(argv[2]);
    const double missing = argc > 3 ? std::atof(argv[3]) : 0.05;
    const bool fit = !(argc > 4 && std::string(argv[4]) == "data");

    const korva_bench::FitData d = korva_bench::piecewise_linear_data(n, p, missing);
    const long before = peak_rss_kb();
    const std::size_t heap_before = mallinfo2().uordblks + mallinfo2().hblkhd;
    std::size_t kept = 0;
    int depth = -1;
    if (fit) {
        korva_free::KORVARegressor model;
        std::cout.setstate(std::ios::badbit);  // the fit's report is not part of the measurement
        model.fit(d.X, d.y);
        std::cout.clear();
        depth = model.tree_depth.value_or(-1);
        kept = mallinfo2().uordblks + mallinfo2().hblkhd - heap_before;
    }
    const long after = peak_rss_kb();
    std::cout << "n " << n << " p " << p << " missing " << missing << " depth " << depth << "\npeak RSS before the fit "
              << before << " KB, after " << after << " KB, growth " << after - before << " KB = "
              << static_cast<double>(after - before) * 1024.0 / static_cast<double>(n) << " bytes per row\n"
              << "heap kept by the fitted model " << kept / 1024 << " KB = "
              << static_cast<double>(kept) / static_cast<double>(n) << " bytes per row\n";
}

#pragma once
// Runs one `fit` of a model with standard output captured, keeping the error that ended it (if any) so
// that a test can look at the printed text, the error and the attributes the fit left.
#include <Eigen/Core>
#include <exception>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "support/capture_cout.hpp"

namespace korva_test {

struct FitRun {
    std::string out;                    // what the fit printed
    std::optional<std::string> error;   // the message of the error that ended it
    bool value_error = false;           // that error was a ValueError
};

template <class XType, class YType>
FitRun run_fit(korva_free::KORVARegressor& model, const XType& X, const YType& Y,
               const korva_free::FitOptions& options = {}) {
    FitRun run;
    CaptureCout capture;
    try {
        model.fit(X, Y, options);
    } catch (const korva_free::ValueError& e) {
        run.error = e.what();
        run.value_error = true;
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    run.out = capture.text();
    return run;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The printed lines, without their line breaks.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace korva_test

#pragma once
// The library's one warning channel. Warnings are delivered to a process-wide handler (by default a
// line on standard error); a scope can capture or silence them, and categories can be silenced for
// the rest of the process, as the library does for solver-convergence notices.
//
// Scopes are process-wide, as Python's catch_warnings is, so that warnings issued by worker threads
// of a fit reach the scope around it: a warning from any thread goes to the innermost live capture
// (the one created last) unless a live silence covers its category. Scopes may be created and ended
// in any order and from any thread; ending one never disturbs the others.
#include <functional>
#include <string>
#include <vector>

namespace korva_free {

enum class WarningCategory { Future, Deprecation, Convergence, Runtime, User };

// "FutureWarning", "ConvergenceWarning", ...: the category's name as it is printed.
const char* category_name(WarningCategory category);

struct Warning {
    WarningCategory category;
    std::string message;
    std::string origin;  // the operation that issued it, e.g. "KORVA::KORVA"
};

using WarningHandler = std::function<void(const Warning&)>;

// Issues a warning: dropped when its category is silenced, otherwise handed to the current handler.
void warn(WarningCategory category, const std::string& message, const std::string& origin = {});

// Replaces the process-wide handler and returns the previous one. An empty handler restores the default.
// The handler receives the warnings that no capture takes; it runs outside the channel's lock.
WarningHandler set_warning_handler(WarningHandler handler);

// Silences a category for the rest of the process.
void silence_warnings_permanently(WarningCategory category);

// Collects every warning issued while it lives instead of showing it.
class CaptureWarnings {
public:
    CaptureWarnings();
    ~CaptureWarnings();
    CaptureWarnings(const CaptureWarnings&) = delete;
    CaptureWarnings& operator=(const CaptureWarnings&) = delete;
    // The warnings caught so far, in the order they were issued (a copy: other threads may still add).
    std::vector<Warning> caught() const;

private:
    friend void warn(WarningCategory category, const std::string& message, const std::string& origin);
    std::vector<Warning> caught_;
};

// Drops warnings of the given categories while it lives (all categories when the list is empty).
class SilenceWarnings {
public:
    explicit SilenceWarnings(std::vector<WarningCategory> categories = {});
    ~SilenceWarnings();
    SilenceWarnings(const SilenceWarnings&) = delete;
    SilenceWarnings& operator=(const SilenceWarnings&) = delete;

private:
    std::vector<WarningCategory> categories_;
};

}  // namespace korva_free

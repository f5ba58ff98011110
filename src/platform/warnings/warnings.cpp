// The warning channel of include/korva_free/warnings.hpp: the process-wide handler, the capturing and
// silencing scopes and the categories silenced for the rest of the process.
#include "korva_free/warnings.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <mutex>

namespace korva_free {
namespace {

// Sizes both silence arrays, which are indexed by a category's numeric value with no range check.
// A new category therefore needs this count raised, as well as an entry in all_categories().
constexpr std::size_t kCategories = 5;

// The mutex guards every field here and also the caught_ list of each registered capture.
struct Channel {
    std::mutex mutex;
    WarningHandler handler;
    std::vector<CaptureWarnings*> captures;  // live captures, innermost last
    std::array<int, kCategories> scoped_silence{};  // nesting count of SilenceWarnings per category
    std::array<bool, kCategories> permanent_silence{};
};

// Built on first use, so a warning raised while other static objects are being initialised still
// finds a working channel.
Channel& channel() {
    static Channel c;
    return c;
}

void default_handler(const Warning& w) {
    std::cerr << (w.origin.empty() ? std::string() : w.origin + ": ") << category_name(w.category) << ": "
              << w.message << '\n';
}

std::vector<WarningCategory> all_categories() {
    return {WarningCategory::Future, WarningCategory::Deprecation, WarningCategory::Convergence,
            WarningCategory::Runtime, WarningCategory::User};
}

}  // namespace

const char* category_name(WarningCategory category) {
    switch (category) {
        case WarningCategory::Future: return "FutureWarning";
        case WarningCategory::Deprecation: return "DeprecationWarning";
        case WarningCategory::Convergence: return "ConvergenceWarning";
        case WarningCategory::Runtime: return "RuntimeWarning";
        case WarningCategory::User: return "UserWarning";
    }
    return "Warning";
}

// Silencing is tested before capturing, so a silenced category is not recorded by a capture
// either. Of several live captures only the innermost receives the warning, and no handler runs
// then.
void warn(WarningCategory category, const std::string& message, const std::string& origin) {
    WarningHandler handler;
    {
        auto& c = channel();
        std::lock_guard lock(c.mutex);
        const auto i = static_cast<std::size_t>(category);
        if (c.scoped_silence[i] > 0 || c.permanent_silence[i]) return;
        if (!c.captures.empty()) {
            c.captures.back()->caught_.push_back({category, message, origin});
            return;
        }
        // Copied under the lock but called after it is released: the mutex is not recursive, so a
        // handler that itself calls warn() or set_warning_handler() would otherwise deadlock.
        handler = c.handler;
    }
    const Warning w{category, message, origin};
    if (handler) {
        handler(w);
    } else {
        default_handler(w);
    }
}

WarningHandler set_warning_handler(WarningHandler handler) {
    auto& c = channel();
    std::lock_guard lock(c.mutex);
    // After the swap the parameter holds the previous handler. An empty result means
    // default_handler was in force, and passing it back restores that.
    std::swap(c.handler, handler);
    return handler;
}

void silence_warnings_permanently(WarningCategory category) {
    auto& c = channel();
    std::lock_guard lock(c.mutex);
    c.permanent_silence[static_cast<std::size_t>(category)] = true;
}

CaptureWarnings::CaptureWarnings() {
    auto& c = channel();
    std::lock_guard lock(c.mutex);
    // The channel keeps this object's address, so the object must stay in place until its
    // destructor unregisters it.
    c.captures.push_back(this);
}

// Removed wherever it stands, so captures may end in any order.
CaptureWarnings::~CaptureWarnings() {
    auto& c = channel();
    std::lock_guard lock(c.mutex);
    c.captures.erase(std::find(c.captures.begin(), c.captures.end(), this));
}

std::vector<Warning> CaptureWarnings::caught() const {
    auto& c = channel();
    std::lock_guard lock(c.mutex);
    // Copied under the lock because another thread may be appending through warn().
    return caught_;
}

SilenceWarnings::SilenceWarnings(std::vector<WarningCategory> categories)
    : categories_(categories.empty() ? all_categories() : std::move(categories)) {
    auto& c = channel();
    std::lock_guard lock(c.mutex);
    // Counting lets scopes overlap: two scopes on one category give 2, and the first to end leaves
    // 1, still silent. A category listed twice is counted twice here and released twice by the
    // destructor.
    for (auto cat : categories_) ++c.scoped_silence[static_cast<std::size_t>(cat)];
}

SilenceWarnings::~SilenceWarnings() {
    auto& c = channel();
    std::lock_guard lock(c.mutex);
    for (auto cat : categories_) --c.scoped_silence[static_cast<std::size_t>(cat)];
}

}  // namespace korva_free

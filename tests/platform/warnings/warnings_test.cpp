#include "korva_free/warnings.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace korva_free;

TEST(WarningChannel, CaptureCollectsAndSilenceDrops) {
    CaptureWarnings capture;
    warn(WarningCategory::Future, "first", "origin");
    {
        SilenceWarnings quiet({WarningCategory::Future});
        warn(WarningCategory::Future, "dropped");
        warn(WarningCategory::User, "kept");
    }
    warn(WarningCategory::Future, "after");
    ASSERT_EQ(capture.caught().size(), 3u);
    EXPECT_EQ(capture.caught()[0].message, "first");
    EXPECT_EQ(capture.caught()[0].origin, "origin");
    EXPECT_EQ(capture.caught()[1].message, "kept");
    EXPECT_EQ(capture.caught()[2].message, "after");
    EXPECT_STREQ(category_name(WarningCategory::Future), "FutureWarning");
}

namespace {

// Collects what reaches the process-wide handler while it lives (the warnings no capture takes).
class BaseHandlerLog {
public:
    BaseHandlerLog()
        : previous_(set_warning_handler([this](const Warning& w) {
              std::lock_guard lock(mutex_);
              messages_.push_back(w.message);
          })) {}
    ~BaseHandlerLog() { set_warning_handler(std::move(previous_)); }
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
    WarningHandler previous_;
};

std::vector<std::string> messages_of(const CaptureWarnings& capture) {
    std::vector<std::string> out;
    for (const Warning& w : capture.caught()) out.push_back(w.message);
    return out;
}

}  // namespace

// Two captures ended in either order: each warning goes to the innermost live one, and once both are
// gone to the process-wide handler, never to a destroyed capture.
TEST(WarningChannel, CapturesUnwindInAnyOrder) {
    struct Case {
        const char* name;
        bool outer_ends_first;
        std::vector<std::string> outer, inner;
    } const cases[] = {
        {"outer ends first", true, {"before inner"}, {"both live", "inner alone"}},
        {"inner ends first", false, {"before inner", "outer alone"}, {"both live"}},
    };
    for (const Case& c : cases) {
        BaseHandlerLog base;
        auto outer = std::make_unique<CaptureWarnings>();
        warn(WarningCategory::User, "before inner");
        auto inner = std::make_unique<CaptureWarnings>();
        warn(WarningCategory::User, "both live");
        std::vector<std::string> outer_seen, inner_seen;
        if (c.outer_ends_first) {
            outer_seen = messages_of(*outer);
            outer.reset();
            warn(WarningCategory::User, "inner alone");
            inner_seen = messages_of(*inner);
            inner.reset();
        } else {
            inner_seen = messages_of(*inner);
            inner.reset();
            warn(WarningCategory::User, "outer alone");
            outer_seen = messages_of(*outer);
            outer.reset();
        }
        warn(WarningCategory::User, "after both");
        EXPECT_EQ(outer_seen, c.outer) << c.name;
        EXPECT_EQ(inner_seen, c.inner) << c.name;
        EXPECT_EQ(base.messages(), std::vector<std::string>{"after both"}) << c.name;
    }
}

TEST(WarningChannel, SilencesUnwindInAnyOrder) {
    CaptureWarnings capture;
    auto future = std::make_unique<SilenceWarnings>(std::vector{WarningCategory::Future});
    auto both = std::make_unique<SilenceWarnings>(std::vector{WarningCategory::Future, WarningCategory::User});
    future.reset();
    warn(WarningCategory::Future, "still silenced");
    warn(WarningCategory::User, "still silenced too");
    warn(WarningCategory::Runtime, "never silenced");
    both.reset();
    warn(WarningCategory::Future, "heard again");
    EXPECT_EQ(messages_of(capture), (std::vector<std::string>{"never silenced", "heard again"}));
}

// Threads open and close captures and silences in their own orders while all of them warn. Nothing is
// written to a dead capture (the sanitizers watch) or delivered twice: a Runtime warning is caught by
// one capture or reaches the process-wide handler (one that lands in a capture after its last reading
// goes uncounted), every Future warning meets its own thread's silence, and afterwards the channel is
// back to its base state.
TEST(WarningChannel, ScopesFromSeveralThreads) {
    constexpr int threads = 8, rounds = 300;
    BaseHandlerLog base;
    std::atomic<long> issued{0}, runtime_caught{0}, future_caught{0};
    auto finish = [&](std::unique_ptr<CaptureWarnings>& capture) {
        for (const Warning& w : capture->caught()) ++(w.category == WarningCategory::Runtime ? runtime_caught : future_caught);
        capture.reset();
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t, &issued, &finish] {
            for (int r = 0; r < rounds; ++r) {
                auto a = std::make_unique<CaptureWarnings>();
                auto quiet = std::make_unique<SilenceWarnings>(std::vector{WarningCategory::Future});
                auto b = std::make_unique<CaptureWarnings>();
                warn(WarningCategory::Future, "silenced");
                warn(WarningCategory::Runtime, "heard");
                if ((t + r) % 2 == 0) {
                    finish(a);
                    quiet.reset();
                } else {
                    quiet.reset();
                    finish(b);
                }
                warn(WarningCategory::Runtime, "heard");
                finish(a ? a : b);
                issued += 2;
            }
        });
    }
    for (auto& th : pool) th.join();
    const auto reached_base = base.messages();
    EXPECT_LE(runtime_caught.load() + static_cast<long>(reached_base.size()), issued.load());
    EXPECT_GT(runtime_caught.load(), issued.load() / 2);
    EXPECT_EQ(future_caught.load(), 0);
    for (const std::string& m : reached_base) EXPECT_EQ(m, "heard");
    warn(WarningCategory::Future, "base");
    EXPECT_EQ(base.messages().back(), "base");
}

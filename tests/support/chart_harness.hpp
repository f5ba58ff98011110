#pragma once
// What every chart test sets up: a scratch working directory, a fixed date, a fake front
// end (a console unless the test says otherwise) and a recording back end, with helpers that pick
// the recorded figures and drawn texts apart.
#include <string>
#include <vector>

#include "platform/chart/back_end.hpp"
#include "platform/clock/clock.hpp"
#include "support/fake_front_end.hpp"
#include "support/scoped_work_dir.hpp"

namespace korva_test {

inline constexpr const char* kTestDate = "2024-03-05";

class ChartHarness {
public:
    explicit ChartHarness(bool notebook = false, bool web_app_loaded = false) : front(notebook, web_app_loaded) {}

    using Record = korva_free::chart::RecordingBackEnd::Record;
    using Action = korva_free::chart::RecordingBackEnd::Action;

    std::vector<const Record*> saved() const { return recorder.of(Action::saved); }
    std::vector<const Record*> shown() const { return recorder.of(Action::shown); }
    const Record& only_saved() const {
        const auto records = saved();
        if (records.size() != 1) throw std::runtime_error("expected one saved chart, got " + std::to_string(records.size()));
        return *records[0];
    }

    ScopedWorkDir dir;
    korva_free::clock::TestClock clock{kTestDate};
    FakeFrontEnd front;
    korva_free::chart::RecordingBackEnd recorder;

private:
    korva_free::chart::ScopedStaticBackEnd use_{recorder};
};

// The figure texts (footnotes) of a recorded figure.
inline std::vector<std::string> figure_texts(const korva_free::chart::Figure& fig) {
    std::vector<std::string> out;
    for (const auto& t : fig.texts) out.push_back(t.text);
    return out;
}

}  // namespace korva_test

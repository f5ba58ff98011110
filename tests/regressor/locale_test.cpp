// The text the model prints and keeps, and the texts its charts draw, do not depend on the host's
// locale: a host that adopts a locale whose decimal point is a comma (for C++ streams, for the C
// library, or both) gets the same characters as one that keeps the classic locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_regressor.hpp"
#include "platform/chart/drawing.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"
#include "support/lcg.hpp"

using namespace korva_free;

namespace {

// A comma for the decimal point and a dot between groups of three digits, as German has them; built
// from the classic locale, so it needs nothing installed.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// The host's locales while it lives: the C++ global locale and the C library's, restored afterwards.
class ScopedLocales {
public:
    ScopedLocales() : cpp_(std::locale()), c_(std::setlocale(LC_ALL, nullptr)) {}
    ~ScopedLocales() {
        std::locale::global(cpp_);
        std::setlocale(LC_ALL, c_.c_str());
    }
    ScopedLocales(const ScopedLocales&) = delete;
    ScopedLocales& operator=(const ScopedLocales&) = delete;

private:
    std::locale cpp_;
    std::string c_;
};

// The first installed C locale whose decimal point is a comma, if any.
std::optional<std::string> comma_c_locale() {
    const ScopedLocales keep;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "es_ES.UTF-8"})
        if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") return name;
    return std::nullopt;
}

// Everything the model writes about a fit with missing values: the training report with its table of
// missing values, the printed model, an explanation with its table of Shapley values and its charts,
// and the importance report with its table and charts.
std::string transcript() {
    korva_test::ChartHarness h;
    korva_test::CaptureCout out;
    korva_test::Lcg rng(5);
    const int n = 90;
    std::vector<double> x0(n), x1(n), x2(n), y(n);
    for (int i = 0; i < n; ++i) {
        x0[i] = 10.0 * rng.uniform();
        x1[i] = rng.uniform();
        x2[i] = 1000.0 + 5000.0 * rng.uniform();
        y[i] = (x0[i] <= 5.0 ? 2.5 * x0[i] : -1.5 * x0[i]) + 3.0 * x1[i] + 0.001 * x2[i] + 0.1 * rng.uniform();
        if (i % 11 == 3) x1[i] = std::nan("");
    }
    KORVARegressor model({.max_depth = 1, .CV = "none"});
    model.fit(Table({Column::real("x0", x0), Column::real("x1", x1), Column::real("x2", x2)}),
              Series(Column::real("y", y)));
    model.print_model();
    model.explain(Eigen::VectorXd(Eigen::Vector3d(7.67, 0.75, 2345.5)), {.filename = "t"});
    const Table scores = model.importance({.show_direction = true, .filename = "t"});
    std::string text = out.text() + "SHAP table:\n" + model.SHAP_table.value_or("none") + "\nScores:\n" +
                       scores.to_string() + "\n";
    for (const auto* record : h.saved()) {
        text += record->path + ":";
        for (const auto& item : record->drawing.items)
            if (const auto* t = std::get_if<chart::TextItem>(&item)) text += " [" + t->text + "]";
        text += "\n";
    }
    return text;
}

// A C++ global locale of our own with comma decimals: it needs nothing installed, and reaches every
// stream the library would create after the host set it.
TEST(HostLocale, ACppLocaleWithCommaDecimalsChangesNoTextOfTheModel) {
    const std::string classic = transcript();
    ASSERT_NE(classic.find("7.67"), std::string::npos);
    const ScopedLocales keep;
    std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    EXPECT_EQ(transcript(), classic);
}

// The user's locale, as a host adopts it: for C++ and C together (a named global locale also sets the
// C library's), and for the C library alone, which printf, strtod and to_string read.
TEST(HostLocale, AnInstalledLocaleWithCommaDecimalsChangesNoTextOfTheModel) {
    const std::optional<std::string> c_comma = comma_c_locale();
    if (!c_comma)
        GTEST_SKIP() << "no C locale with a comma decimal point is installed (tools/setup.sh makes de_DE.UTF-8)";
    const std::string classic = transcript();
    struct Case {
        const char* what;
        std::function<void()> adopt;
    };
    const Case cases[] = {
        {"for C++ and C", [&] { std::locale::global(std::locale(*c_comma)); }},
        {"for C alone", [&] { std::setlocale(LC_ALL, c_comma->c_str()); }},
    };
    for (const Case& c : cases) {
        const ScopedLocales keep;
        c.adopt();
        EXPECT_EQ(transcript(), classic) << c.what;
    }
}

}  // namespace

// The explanation charts drawn from made-up contributions, one file of each kind in the working
// directory, so that a newcomer can open them and see what the reports draw:
// Pie_chart_example.png, Pie_charts_example.png, Radar_chart_example.png, Dumbbell_plot_example.png
// and Bar_chart_example.png.
#include <iostream>
#include <string>
#include <vector>

#include "explain/charts/contribution_pie.hpp"
#include "explain/charts/contribution_pies.hpp"
#include "explain/charts/feature_difference_bar.hpp"
#include "explain/charts/profile_comparison.hpp"

using namespace korva_free::explain;

int main() {
    const std::string stem = "example";
    const int p_root = 9;  // the model was trained on nine predictors

    // One house price explained: the key factors and one remainder slice for the rest.
    plot_pred_contribution_pie({"living area", "age", "distance to centre", "rooms", "Other (5)"},
                               {41.5, -18.2, -12.7, 6.4, 5.1}, 88, p_root, {.filename = stem});

    // Two houses side by side: shared features keep their colour in both pies.
    plot_pred_contribution_pies({"living area", "age", "garden", "Other (6)"},
                                {"age", "living area", "distance to centre", "rooms", "Other (5)"},
                                {35.0, -12.5, 8.0, 4.5}, {-22.0, 19.0, -9.5, 4.0, 2.5}, 93, 97, p_root,
                                {.filename = stem});

    // Their raw values on five features (scaled to the training ranges), pictured as a radar chart.
    plot_profile_comparison({"living area", "age", "rooms", "garden", "distance to centre"},
                            {142.0, 12.0, 5.0, 300.0, 2.5}, {88.0, 47.0, 3.0, 0.0, 9.0}, "Low", 82, p_root,
                            {.train_mins = std::vector<double>{40.0, 0.0, 1.0, 0.0, 0.5},
                             .train_maxs = std::vector<double>{200.0, 60.0, 8.0, 900.0, 15.0},
                             .filename = stem});

    // Two features only: a dumbbell chart instead.
    plot_profile_comparison({"living area", "age"}, {142.0, 12.0}, {88.0, 47.0}, "Moderate", 64, p_root,
                            {.train_mins = std::vector<double>{40.0, 0.0},
                             .train_maxs = std::vector<double>{200.0, 60.0},
                             .filename = stem});

    // What moves the price difference between the two houses.
    plot_feature_differences_bar({"living area", "age", "garden", "rooms", "distance to centre"},
                                 {16.5, 9.75, 4.2, -2.3, -6.8}, 91, p_root, stem);

    for (const char* prefix : {"Pie_chart_", "Pie_charts_", "Radar_chart_", "Dumbbell_plot_", "Bar_chart_"})
        std::cout << "wrote " << prefix << stem << ".png\n";
}

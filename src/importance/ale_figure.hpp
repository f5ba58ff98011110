#pragma once
// The figure of accumulated-local-effects panels: a grid sized by the panel count with one shared
// y scale, fonts scaled with the grid, each predictor drawn as discrete or continuous, category names
// on the x axis of categorical predictors, saved as "ALE_plot_<name or date>.png" at 250 dpi.
#include <Eigen/Core>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"
#include "korva_free/target_encoder.hpp"

namespace korva_free::importance {

// Columns, rows, the base font sizes along x and y, and the starting layout padding of n panels.
struct AleGrid {
    int cols = 1, rows = 1;
    double fsize_x = 12.0, fsize_y = 12.0;
    double padding = 1.0;
};
AleGrid ale_grid(std::size_t n);

// Whether a predictor's panel is discrete: categorical, a text column, at most 4 values with more
// than 20 rows, or fewer values than min(10, 5 % of the rows).
bool is_discrete_feature(bool categorical, bool text_column, std::size_t n_unique, std::size_t n_train);

// The grid size of a continuous panel: n_unique − 1, between 1 and 20.
int ale_grid_size(std::size_t n_unique);

// The x tick labels of a discrete panel: values rounded to 5 decimals as numpy rounds and written as
// Python writes floats, or as integers for an integer column.
std::vector<std::string> discrete_tick_labels(const std::vector<double>& values, bool integer_column);

// The category texts of a categorical predictor's encoded values from the encoder's table of that
// predictor (on equal encodings the later row wins), "NA" for a value no category encodes to; the
// labels as they are when the encoder has no table of that name.
std::vector<std::string> category_tick_labels(const TargetEncoderWrapper& encoder, const std::string& name,
                                              const std::vector<double>& values, std::vector<std::string> labels);

struct AleFigureInput {
    const std::vector<Eigen::Index>& requested_feats;
    const Table& X_train;  // encoded training predictors, missing values filled
    const KORVAState& state;
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)>& predict;
    const std::optional<std::string>& filename;
    std::ostream& out;  // receives the caution lines
};

// Draws, saves and shows the figure of one panel per requested predictor. A predictor without any
// training value gets an empty panel and a caution line.
void plot_ale_figure(const AleFigureInput& in);

}  // namespace korva_free::importance

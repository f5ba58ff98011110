#pragma once
// The opening of `fit`: the banner, the caller's inputs as a named predictor table and a numeric
// target, and the data checks (duplicate columns, text columns, rows without a target, constant
// columns) with their notices. Every step works on copies: the caller's table and series are never
// changed.
#include <Eigen/Core>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/table.hpp"

namespace korva_free::training {

// "=" rule, "KORVA™: Velmora [v<version>]", rule; the rules as long as the title in code points.
std::string banner(const std::string& version);

// The inputs as the later steps read them: predictors with names and row labels, the target as a
// series (name and labels kept) with numeric values, and the target's name.
struct NamedInput {
    Table X;
    Series Y;
    std::optional<std::string> nameY;
};

// Matrices: predictors "x0", "x1", …, target "y", row labels 0 … n−1. ValueError when the row counts
// differ.
NamedInput named_input(const Eigen::MatrixXd& X, const Eigen::VectorXd& Y);
// A table and a series: the caller's names and labels. A text target is read as numbers (ValueError
// for a text that is not one); rows are paired by position. ValueError when the row counts differ.
NamedInput named_input(const Table& X, const Series& Y);

// The table without the columns that repeat an earlier one in every row (missing equals missing,
// numbers compare by value), and the labels and positions of the removed columns in column order.
struct RepeatedColumns {
    Table cleaned;
    std::vector<std::string> removed;
    std::vector<std::size_t> removed_positions;
};
RepeatedColumns remove_repeated_columns(const Table& df);

// Categorical positions given for the caller's columns, moved to the columns that remain after
// `removed_positions` (ascending) were dropped; a removed categorical column leaves the list.
// ValueError for a position outside 0 … p−1.
std::optional<std::vector<int>> renumber_catvar(const std::optional<std::vector<int>>& catvar, int p,
                                                const std::vector<std::size_t>& removed_positions);

// The positions 0 … p−1 that `catvar` does not list, ascending.
std::vector<int> non_categorical_positions(int p, const std::optional<std::vector<int>>& catvar);

// Ascending positions of the columns in which every row equals the first: a missing cell equals
// nothing, so a column with one is never constant, and with at most one row no column is.
std::vector<int> constant_columns(const Table& X);

// What the opening hands to the training plan.
struct TrainingData {
    Table X;                  // predictors after every check that ran
    Series Y_series;          // the target with its name and row labels, rows as X
    Eigen::VectorXd Y;        // the target's values
    int n = 0;                // rows and columns after the checks
    int p = 0;
    std::optional<std::vector<int>> catvar;
    std::vector<int> non_categ_cols;
    double start_time_Total = 0;  // wall-clock seconds at which training started
};

// Steps of the opening up to the copies the later steps use: duplicate columns, categorical
// positions, text columns and rows without a target (the checks only with `check_data`), writing
// their notices to `out`. ValueError for a table without rows, a target without any value, a catvar position
// outside the caller's columns and, with the checks, a text column outside catvar in which no entry
// is a number.
TrainingData check_input(NamedInput input, const FitOptions& options, std::ostream& out);

// "⚙️ Training model...", then the sample and the feature counts, one line each.
std::string training_notice(int n, int p);

// The tests that run after the training notice: a predictor without any present value and an
// infinite value in a predictor or the target raise ValueError naming the column; with
// `check_data`, constant columns raise ValueError "Constant columns detected at index(es) [i j]. …".
void reject_unusable_columns(const TrainingData& data, bool check_data);

}  // namespace korva_free::training

/*
 * Words an observation's values against the training data and shortens long tables for printing.
 * size_reporter walks the given columns with a running row index into df_out, keeps those on the
 * path or below the p-value limit, and sends each numeric one through mid_distribution_position
 * and size_word. The columns must therefore come in the same order as the rows of df_out. No state
 * is kept between calls.
 */
#include "reports/report_utilities.hpp"

#include "platform/stats/ecdf.hpp"

#include <korva_free/errors.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace korva_free::reports {
namespace {

bool is_missing(const Value& v) { return v.is_none() || (v.is_real() && std::isnan(v.as_double())); }

bool contains(const std::optional<std::vector<int>>& items, int j) {
    return items && std::find(items->begin(), items->end(), j) != items->end();
}

std::vector<std::size_t> row_range(std::size_t first, std::size_t count) {
    std::vector<std::size_t> rows(count);
    std::iota(rows.begin(), rows.end(), first);
    return rows;
}

}  // namespace

// Averaging both limits puts a tied value in the middle of its ties: in the sample 1, 2, 2, 4 the
// value 2 has 0.25 below and 0.75 at or below, so 0.5, "intermediate".
double mid_distribution_position(const Eigen::VectorXd& sample, double x) {
    const stats::EmpiricalCdf ecdf(sample);
    return (ecdf.left(x) + ecdf.right(x)) / 2;
}

std::string size_word(double q) {
    if (q > 0.9) return "very large";
    if (q > 0.6) return "large";
    if (q > 0.4) return "intermediate";
    if (q > 0.1) return "small";
    return "very small";
}

SizeReport size_reporter(const KORVAState& state, double pval, int p, const std::vector<int>& non_constant_ix,
                         const Table& df_out, const std::vector<Value>& x_original,
                         const Eigen::MatrixXd& X_train_noNAs, const std::optional<std::vector<int>>& feat_ix_in_path) {
    // An absent tree_depth counts as 0, so the p-values alone decide.
    const bool path_decides = state.tree_depth.value_or(0) > 0;
    if (path_decides && !feat_ix_in_path)
        throw ValueError("feat_ix_in_path must be given when the tree has depth above 0");
    SizeReport out;
    out.sizes_to_report.assign(static_cast<std::size_t>(std::max(p, 0)), Value("No"));
    for (const int j : non_constant_ix) {
        ++out.count_j;
        const bool on_path = path_decides && contains(feat_ix_in_path, j);
        // count_j is already incremented, so the first column reads row 1 and row 0 is not used.
        // The negated comparison also skips a NaN p-value.
        if (!on_path && !(df_out.column(3).number(static_cast<std::size_t>(out.count_j)) < pval)) continue;
        if (j < 0 || static_cast<std::size_t>(j) >= out.sizes_to_report.size() ||
            static_cast<std::size_t>(j) >= x_original.size() || j >= X_train_noNAs.cols())
            throw ValueError("column " + std::to_string(j) + " is outside the observation or the training data");
        ++out.counter;
        out.ix_reported.push_back(j);
        const Value& x = x_original[static_cast<std::size_t>(j)];
        Value& size = out.sizes_to_report[static_cast<std::size_t>(j)];
        if (contains(state.catvar, j)) {
            size = x;
            // A missing category is still reported as the value, but stays out of
            // catvars_reported.
            if (!is_missing(x)) out.catvars_reported.push_back(j);
        } else if (is_missing(x)) {
            size = x;
        } else {
            if (!x.is_number()) throw ValueError("numeric column " + std::to_string(j) + " holds " + x.repr());
            size = size_word(mid_distribution_position(X_train_noNAs.col(j), x.as_double()));
        }
    }
    return out;
}

std::string truncated_table_text(const Table& df, int head_rows, int tail_rows) {
    if (head_rows < 0 || tail_rows < 0) throw ValueError("head_rows and tail_rows must not be negative");
    const std::size_t total = df.n_rows();
    const auto head = static_cast<std::size_t>(head_rows), tail = static_cast<std::size_t>(tail_rows);
    if (total <= head + tail) return df.to_string() + "\n";
    // With 25 rows and 10 + 10 shown, the middle line says 5 and the tail starts at row 15.
    return df.take_rows(row_range(0, head)).to_string() + "\n" + "\n[" + std::to_string(total - head - tail) +
           " more rows...]\n" + "\n" + df.take_rows(row_range(total - tail, tail)).to_string({.header = false}) + "\n";
}

}  // namespace korva_free::reports

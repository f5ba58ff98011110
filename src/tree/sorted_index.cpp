#include "tree/sorted_index.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace korva_free::tree {

namespace {

struct Entry {
    double value;
    Eigen::Index row;
};

// Values first, rows among equal values: the order a stable sort of the rows by value gives.
bool entry_before(const Entry& a, const Entry& b) { return a.value < b.value || (!(b.value < a.value) && a.row < b.row); }

// One column's order: its present values sorted with their rows (the comparisons read the pairs, not
// the matrix), then the missing rows in row order. `entries` is scratch space shared by the columns.
std::vector<Eigen::Index> column_order(const Eigen::Ref<const Eigen::VectorXd>& column, std::vector<Entry>& entries) {
    const Eigen::Index n = column.size();
    entries.clear();
    for (Eigen::Index i = 0; i < n; ++i)
        if (!std::isnan(column[i])) entries.push_back({column[i], i});
    std::sort(entries.begin(), entries.end(), entry_before);
    std::vector<Eigen::Index> order;
    order.reserve(static_cast<std::size_t>(n));
    for (const Entry& e : entries) order.push_back(e.row);
    for (Eigen::Index i = 0; i < n; ++i)
        if (std::isnan(column[i])) order.push_back(i);
    return order;
}

// Rows that ascend strictly within the n_ref reference rows.
bool ascending_within(const std::vector<Eigen::Index>& rows, Eigen::Index n_ref) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] < 0 || rows[k] >= n_ref) return false;
        if (k > 0 && rows[k] <= rows[k - 1]) return false;
    }
    return true;
}

}  // namespace

SortedIndex sorted_index(const Eigen::MatrixXd& reference) {
    const Eigen::Index p = std::max<Eigen::Index>(reference.cols() - 1, 0);
    SortedIndex out(static_cast<std::size_t>(p));
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(reference.rows()));
    for (Eigen::Index j = 0; j < p; ++j) out[static_cast<std::size_t>(j)] = column_order(reference.col(j), entries);
    return out;
}

SortedIndex sorted_index_of_rows(const SortedIndex& ref_order, const std::vector<Eigen::Index>& rows,
                                 const Eigen::MatrixXd& rows_ds) {
    const Eigen::Index p = std::max<Eigen::Index>(rows_ds.cols() - 1, 0);
    const auto n_ref = ref_order.empty() ? Eigen::Index{0} : static_cast<Eigen::Index>(ref_order.front().size());
    if (static_cast<Eigen::Index>(ref_order.size()) != p || rows_ds.rows() != static_cast<Eigen::Index>(rows.size()) ||
        !ascending_within(rows, n_ref))
        return sorted_index(rows_ds);
    // position[r]: the row of rows_ds that reference row r became, or -1.
    std::vector<Eigen::Index> position(static_cast<std::size_t>(n_ref), -1);
    for (std::size_t k = 0; k < rows.size(); ++k) position[static_cast<std::size_t>(rows[k])] = static_cast<Eigen::Index>(k);
    SortedIndex out(static_cast<std::size_t>(p));
    for (std::size_t j = 0; j < out.size(); ++j) {
        std::vector<Eigen::Index>& order = out[j];
        order.reserve(rows.size());
        for (const Eigen::Index r : ref_order[j]) {
            const Eigen::Index k = position[static_cast<std::size_t>(r)];
            if (k >= 0) order.push_back(k);
        }
    }
    return out;
}

}  // namespace korva_free::tree

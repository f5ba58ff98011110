/*
 * Turns the caller's predictors and target into the TrainingData that the later steps of a fit
 * read. named_input pairs the two, check_input passes them through the data checks, and
 * reject_unusable_columns tests what came out. Column positions tie the steps together: dropping a
 * duplicate shifts the columns after it, so catvar is renumbered before text coercion or the
 * infinity test looks at it. Rows are dropped from predictors and target by one shared list, which
 * keeps them paired. Bad input ends in a ValueError, while repairs are reported as notices on the
 * stream.
 */
#include "training/training_input.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <variant>

#include "korva_free/errors.hpp"
#include "korva_free/value.hpp"
#include "model/encoding.hpp"
#include "platform/clock/clock.hpp"
#include "platform/table/numeric_coercion.hpp"
#include "platform/text/text.hpp"

namespace korva_free::training {
namespace {

void check_row_counts(std::size_t x_rows, std::size_t y_rows) {
    if (x_rows != y_rows)
        throw ValueError("Found input variables with inconsistent numbers of samples: [" + std::to_string(x_rows) +
                         ", " + std::to_string(y_rows) + "]");
}

std::string label_list(const std::vector<std::string>& labels) { return Value(labels).repr(); }

std::string row_label_list(const std::vector<RowLabel>& labels) {
    // RowLabel is a variant, so each label is wrapped as the type it holds and the notice shows it
    // in that type's own notation.
    ValueList items;
    for (const RowLabel& label : labels)
        items.push_back(std::visit([](const auto& v) { return Value(v); }, label));
    return Value(items).repr();
}

bool contains(const std::optional<std::vector<int>>& positions, int j) {
    return positions && std::find(positions->begin(), positions->end(), j) != positions->end();
}

// Two cells of one column are equal when both are present and hold the same number or the same text.
bool same_cell(const Column& column, std::size_t a, std::size_t b) {
    // Missing numbers are NaN, which is unequal even to itself, so this comparison needs no
    // separate test for missing cells.
    if (column.kind() != Column::Kind::Text) return column.number(a) == column.number(b);
    const TextCell& x = column.cells()[a];
    const TextCell& y = column.cells()[b];
    // A cell of a text column can hold a string or a number. The two are never equal across types:
    // the text "5" and the number 5 count as different cells.
    if (const auto* s = std::get_if<std::string>(&x)) {
        const auto* t = std::get_if<std::string>(&y);
        return t != nullptr && *s == *t;
    }
    if (const auto* u = std::get_if<double>(&x)) {
        const auto* v = std::get_if<double>(&y);
        return v != nullptr && *u == *v;
    }
    return false;  // a missing cell equals nothing
}

// Comparing with row 0 alone is enough, because equality carries over between rows. If row 0 is
// missing, the first comparison already fails. A single row has nothing to be compared with and
// would otherwise make any column constant.
bool is_constant(const Column& column) {
    if (column.size() <= 1) return false;
    for (std::size_t r = 1; r < column.size(); ++r)
        if (!same_cell(column, r, 0)) return false;
    return true;
}

std::string position_list(const std::vector<int>& positions) {
    std::string out = "[";
    for (std::size_t k = 0; k < positions.size(); ++k) out += (k ? " " : "") + std::to_string(positions[k]);
    return out + "]";
}

// Infinities of both signs count, NaN does not, so missing values pass.
bool has_infinity(const Eigen::VectorXd& values) { return values.array().isInf().any(); }

bool any_present(const Column& column) {
    for (std::size_t r = 0; r < column.size(); ++r)
        if (!column.is_missing(r)) return true;
    return false;
}

// The leading blank belongs to the name: messages read "The target 'y' has" with a name and "The
// target has" without one.
std::string target_name(const Series& Y) { return Y.name() ? " '" + *Y.name() + "'" : ""; }

// A text column whose entries are all words reads as no number at all; most likely it is categorical.
void reject_text_without_numbers(const Table& before, const Table& converted) {
    // Both tables must have the same columns in the same order, since they are matched by
    // position. A single readable number is enough to pass: "a", "3" is accepted, "a", "b" is not.
    // A text column with no entries at all is let through here and is caught by
    // reject_unusable_columns.
    for (std::size_t j = 0; j < before.n_cols(); ++j) {
        const Column& column = before.column(j);
        if (column.kind() == Column::Kind::Text && converted.column(j).kind() != Column::Kind::Text &&
            any_present(column) && !any_present(converted.column(j)))
            throw ValueError("Column '" + column.name() +
                             "' holds text and no number: declare it in catvar to use it as a categorical predictor.");
    }
}

}  // namespace

std::string banner(const std::string& version) {
    const std::string title = "KORVA™: Velmora [v" + version + "]";
    // The trademark sign is one code point but three bytes in UTF-8, so a rule of title.size()
    // characters would be two too long.
    const std::string rule(text::code_point_count(title), '=');
    return rule + "\n" + title + "\n" + rule + "\n";
}

NamedInput named_input(const Eigen::MatrixXd& X, const Eigen::VectorXd& Y) {
    check_row_counts(static_cast<std::size_t>(X.rows()), static_cast<std::size_t>(Y.size()));
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < X.cols(); ++j) names.push_back("x" + std::to_string(j));
    return {Table::from_matrix(X, names), Series::from_vector(Y, "y"), "y"};
}

NamedInput named_input(const Table& X, const Series& Y) {
    check_row_counts(X.n_rows(), Y.size());
    Series target = Y;
    if (Y.values().kind() == Column::Kind::Text) {
        // Strict coercion raises on a text that is not a number, so a typing error in the target
        // does not turn into a missing value whose row is later dropped.
        const Eigen::VectorXd numbers = table::column_numbers(Y.values(), table::Coercion::strict);
        target = Series(Column::real(Y.name().value_or(""), numbers), Y.index());
        // The column is built from a plain string, which cannot express an absent name. Putting
        // Y's optional name back keeps a nameless target nameless.
        target.rename(Y.name());
    }
    return {X, std::move(target), Y.name()};
}

RepeatedColumns remove_repeated_columns(const Table& df) {
    // These positions travel on as removed_positions, which renumber_catvar searches by bisection,
    // so they have to stay ascending.
    std::vector<std::size_t> repeated = df.duplicate_columns();
    std::vector<std::size_t> kept;
    std::vector<std::string> removed;
    for (std::size_t j = 0; j < df.n_cols(); ++j) {
        if (std::find(repeated.begin(), repeated.end(), j) == repeated.end())
            kept.push_back(j);
        else
            removed.push_back(df.column(j).name());
    }
    return {df.select(kept), std::move(removed), std::move(repeated)};
}

std::optional<std::vector<int>> renumber_catvar(const std::optional<std::vector<int>>& catvar, int p,
                                                const std::vector<std::size_t>& removed_positions) {
    if (!catvar) return std::nullopt;
    std::vector<int> renumbered;
    for (const int position : *catvar) {
        // The range is tested against the caller's column count, before the cast below, where a
        // negative position would wrap to a huge unsigned one.
        if (position < 0 || position >= p)
            throw ValueError("catvar position " + std::to_string(position) + " is outside the " + std::to_string(p) +
                             " predictor columns");
        const auto at = static_cast<std::size_t>(position);
        if (std::binary_search(removed_positions.begin(), removed_positions.end(), at)) continue;
        // The new position is the old one minus the number of removed columns before it. With
        // columns 1 and 3 removed, position 2 becomes 1, position 4 becomes 2, and position 3 has
        // already been skipped.
        const auto before = std::lower_bound(removed_positions.begin(), removed_positions.end(), at);
        renumbered.push_back(position - static_cast<int>(before - removed_positions.begin()));
    }
    // Every declared column was a duplicate of another: none is left to encode.
    if (renumbered.empty() && !catvar->empty()) return std::nullopt;
    // A list that the caller gave empty comes back empty, not as nullopt.
    return renumbered;
}

std::vector<int> non_categorical_positions(int p, const std::optional<std::vector<int>>& catvar) {
    std::vector<int> positions;
    for (int j = 0; j < p; ++j)
        if (!contains(catvar, j)) positions.push_back(j);
    return positions;
}

std::vector<int> constant_columns(const Table& X) {
    std::vector<int> positions;
    for (std::size_t j = 0; j < X.n_cols(); ++j)
        if (is_constant(X.column(j))) positions.push_back(static_cast<int>(j));
    return positions;
}

TrainingData check_input(NamedInput input, const FitOptions& options, std::ostream& out) {
    Table X = std::move(input.X);
    Series Y = std::move(input.Y);
    // This test comes before the one on the target, which would also fail without rows but would
    // blame missing entries.
    if (X.n_rows() == 0) throw ValueError("fit needs at least one row: X and Y have none.");
    if (!any_present(Y.values()))
        throw ValueError("The target" + target_name(Y) + " has no value: all " + std::to_string(Y.size()) +
                         " of its entries are missing.");
    // Taken before duplicates are dropped, because options.catvar counts the caller's columns and
    // has to be range-checked against them.
    const int p_given = static_cast<int>(X.n_cols());
    std::vector<std::size_t> removed_positions;

    if (options.check_data) {
        RepeatedColumns repeated = remove_repeated_columns(X);
        X = std::move(repeated.cleaned);
        removed_positions = repeated.removed_positions;
        if (!repeated.removed.empty()) {
            out << "ℹ️ These columns were duplicates of other columns and hence removed: "
                << label_list(repeated.removed) << ".\n"
                << "ℹ️ Check if they are present in your test set as well, and remove them if so.\n"
                << "ℹ️ Number of duplicate columns removed: " << repeated.removed.size() << ".\n";
        }
    }

    TrainingData data;
    // The clock is read after the duplicate search, so a duration measured from here leaves that
    // search out.
    data.start_time_Total = clock::wall_seconds();
    data.p = static_cast<int>(X.n_cols());
    // Without check_data removed_positions is empty, and this call just checks the range and
    // copies the positions.
    data.catvar = renumber_catvar(options.catvar, p_given, removed_positions);
    data.non_categ_cols = non_categorical_positions(data.p, data.catvar);

    if (options.check_data) {
        model::CoercedColumns coerced = model::coerce_text_columns(X, data.catvar);
        // Needs both the old and the coerced table, so it must run before X is overwritten on the
        // next line.
        reject_text_without_numbers(X, coerced.X);
        X = std::move(coerced.X);
        if (!coerced.converted.empty())
            out << "ℹ️ Converted the following object-type columns to float: " << label_list(coerced.converted)
                << "\n";

        // Splits the rows by whether the target is present: for a target of 1, NaN, 3, rows 0 and
        // 2 are kept and the label of row 1 is reported. At least one row remains, since a target
        // without any value was refused above.
        std::vector<std::size_t> kept;
        std::vector<RowLabel> missing;
        for (std::size_t r = 0; r < Y.size(); ++r) {
            if (Y.values().is_missing(r))
                missing.push_back(Y.index()[r]);
            else
                kept.push_back(r);
        }
        if (!missing.empty()) {
            // X and Y must be cut with the same list, or predictors and targets would no longer
            // belong together.
            X = X.take_rows(kept);
            Y = Y.take_rows(kept);
            out << "ℹ️ The following indices were missing in your target variable: " << row_label_list(missing)
                << ", and have been removed.\n"
                << "ℹ️ The corresponding rows in the feature matrix have been removed as well.\n";
        }
    }

    // The row count and the target vector are read before the moves below empty X and Y. Without
    // check_data, rows with a missing target are still among them, as NaN in data.Y.
    data.n = static_cast<int>(X.n_rows());
    data.Y = Y.to_vector();
    data.X = std::move(X);
    data.Y_series = std::move(Y);
    return data;
}

std::string training_notice(int n, int p) {
    return "⚙️ Training model...\n  - Number of samples: " + std::to_string(n) +
           "\n  - Number of features: " + std::to_string(p) + "\n";
}

void reject_unusable_columns(const TrainingData& data, bool check_data) {
    for (std::size_t j = 0; j < data.X.n_cols(); ++j) {
        const Column& column = data.X.column(j);
        if (!any_present(column) && column.size() > 0)
            throw ValueError("Column '" + column.name() + "' has no present value: every entry is missing.");
        // Columns listed in catvar may still hold text, so they are not read as numbers here.
        if (!contains(data.catvar, static_cast<int>(j)) && has_infinity(column.to_vector()))
            throw ValueError("Column '" + column.name() +
                             "' holds an infinite value; only numbers and missing values (NaN) are accepted.");
    }
    if (has_infinity(data.Y)) {
        throw ValueError("The target" + target_name(data.Y_series) +
                         " holds an infinite value; only numbers and missing values (NaN) are accepted.");
    }
    if (!check_data) return;
    // Runs on the rows that are left, so a column that varied just in rows dropped for a missing
    // target is refused too.
    const std::vector<int> constant = constant_columns(data.X);
    if (!constant.empty())
        throw ValueError("Constant columns detected at index(es) " + position_list(constant) +
                         ". Please remove any constant column, as won't be predictive.");
}

}  // namespace korva_free::training

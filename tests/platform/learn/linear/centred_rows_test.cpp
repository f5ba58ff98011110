// Centred training parts: the means, the gathered centred columns and the Gram system formed over
// blocks of rows, against the products of an explicitly centred copy; and the Gram variant of the
// path run on a formed system against the path run on the rows.
#include "platform/learn/linear/centred_rows.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "platform/learn/linear/enet_path.hpp"
#include "platform/linalg/products.hpp"
#include "support/lcg.hpp"

namespace {

using namespace korva_free::learn;

struct Data {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// Columns with offsets far from zero, so that centring matters.
Data make_data(Eigen::Index n, Eigen::Index p) {
    korva_test::Lcg rng(5);
    Data d{Eigen::MatrixXd(n, p), Eigen::VectorXd(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) d.X(i, j) = rng.uniform() + 10.0 * static_cast<double>(j);
        d.y(i) = 2.0 * d.X(i, 0) - d.X(i, p - 1) + 0.3 * rng.uniform();
    }
    return d;
}

IndexList every_third_row_but_first(Eigen::Index n) {
    IndexList rows;
    for (Eigen::Index i = 1; i < n; ++i)
        if (i % 3 != 0) rows.push_back(i);
    return rows;
}

// n and p around the block height (4096 rows up to 32 columns, fewer for wider data), so that the
// system is formed from one block, from several, and from a short last block.
struct Case {
    const char* name;
    Eigen::Index n, p;
    bool subset;
};

TEST(CentredRows, GramSystemMatchesTheCentredCopy) {
    const Case cases[] = {{"one block, all rows", 40, 3, false},
                          {"one block, selected rows", 40, 3, true},
                          {"several blocks, all rows", 9000, 5, false},
                          {"several blocks, selected rows", 13000, 5, true},
                          {"wide blocks", 1500, 300, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Data d = make_data(c.n, c.p);
        IndexList list(static_cast<std::size_t>(c.n));
        std::iota(list.begin(), list.end(), Eigen::Index{0});
        if (c.subset) list = every_third_row_but_first(c.n);
        const RowSelection rows = c.subset ? RowSelection(list) : RowSelection::all(c.n);

        const Eigen::MatrixXd X_part = d.X(list, Eigen::all);
        const Eigen::VectorXd y_part = d.y(list);
        // Each column summed top to bottom in row order.
        Eigen::RowVectorXd sums = Eigen::RowVectorXd::Zero(c.p);
        for (Eigen::Index i = 0; i < X_part.rows(); ++i) sums += X_part.row(i);
        const Eigen::RowVectorXd means = sums / static_cast<double>(X_part.rows());
        EXPECT_EQ(column_means(d.X, rows), means);

        const Eigen::MatrixXd X_c = X_part.rowwise() - means;
        EXPECT_EQ(centred_rows(d.X, rows, means), X_c);
        EXPECT_EQ(centred_columns(d.X, rows, means, {2, 0}), X_c(Eigen::all, std::vector<Eigen::Index>{2, 0}));

        const Eigen::VectorXd y_c = y_part.array() - y_part.mean();
        CentredGramBuilder builder;
        const CentredGram system = builder.build(d.X, rows, means, y_c);
        const Eigen::MatrixXd gram = X_c.transpose() * X_c;
        EXPECT_EQ(system.gram, system.gram.transpose());
        EXPECT_LE((system.gram - gram).cwiseAbs().maxCoeff(), 1e-11 * gram.cwiseAbs().maxCoeff());
        const Eigen::VectorXd Xy = X_c.transpose() * y_c;
        EXPECT_LE((system.Xy - Xy).cwiseAbs().maxCoeff(), 1e-11 * Xy.cwiseAbs().maxCoeff());
        EXPECT_EQ(system.y_norm2, y_c.squaredNorm());
        EXPECT_EQ(system.n_rows, X_part.rows());
        // X'y alone is summed exactly as the system sums it, also by a builder that served a wider problem.
        EXPECT_EQ(builder.transpose_times(d.X, rows, means, y_c), system.Xy);
        CentredGramBuilder reused;
        reused.build(make_data(50, c.p + 7).X, RowSelection::all(50), Eigen::RowVectorXd::Zero(c.p + 7),
                     Eigen::VectorXd::Zero(50));
        EXPECT_EQ(reused.build(d.X, rows, means, y_c).gram, system.gram);
    }
}

TEST(CentredRows, GramPathOnAFormedSystemIsThePathOnTheRows) {
    const Data d = make_data(60, 6);
    const RowSelection rows = RowSelection::all(60);
    const Eigen::RowVectorXd means = column_means(d.X, rows);
    const Eigen::MatrixXd X_c = centred_rows(d.X, rows, means);
    const Eigen::VectorXd y_c = d.y.array() - d.y.mean();

    struct PathCase {
        const char* name;
        PathOptions options;
    };
    const PathCase cases[] = {
        {"generated grid", {.l1_ratio = 0.95, .n_alphas = 20, .precompute = true, .tol = 1e-6}},
        {"explicit grid, warm start",
         {.l1_ratio = 0.5,
          .alphas = Eigen::VectorXd::LinSpaced(4, 0.4, 0.1),
          .precompute = true,
          .coef_init = Eigen::VectorXd::Constant(6, 0.1)}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PathResult on_rows = enet_path(X_c, y_c, c.options);
        // The same Gram matrix and X'y the rows form builds: the same path to the last bit.
        const Eigen::MatrixXd Q = korva_free::linalg::gram(X_c);
        const Eigen::VectorXd Xy = X_c.transpose() * y_c;
        const PathResult on_system = enet_path(GramSystem{Q, Xy, y_c.squaredNorm(), 60}, c.options);
        EXPECT_EQ(on_system.alphas, on_rows.alphas);
        EXPECT_EQ(on_system.coefs, on_rows.coefs);
        EXPECT_EQ(on_system.n_iters, on_rows.n_iters);
        // From the block-wise system: the same solutions up to rounding.
        CentredGramBuilder builder;
        const CentredGram system = builder.build(d.X, rows, means, y_c);
        const PathResult blocked = enet_path(system.system(), c.options);
        EXPECT_LE((blocked.coefs - on_rows.coefs).cwiseAbs().maxCoeff(), 1e-9 * on_rows.coefs.cwiseAbs().maxCoeff());
    }
}

}  // namespace

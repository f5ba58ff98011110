// Two sides solved at once leave each solver exactly as a solve of its side alone would, bit for bit,
// at every size compiled on its own and above them; and when either system cannot be solved, each
// result is still the one of its own solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tree/side_moments.hpp"

namespace {

using korva_free::tree::RunningMoments;
using korva_free::tree::SideSolver;

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Rows of q columns and a target, centred loosely, with column `copy` (when ≥ 0) equal to column 0.
std::vector<std::vector<double>> rows_of(Eigen::Index q, int count, unsigned seed, Eigen::Index copy = -1) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> z(0.0, 1.0);
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(count), std::vector<double>(static_cast<std::size_t>(q + 1)));
    for (auto& row : rows) {
        double w = 0.0;
        for (Eigen::Index c = 0; c < q; ++c) {
            row[static_cast<std::size_t>(c)] = z(gen) + 0.1 * static_cast<double>(c);
            w += (c % 3 == 0 ? 1.5 : -0.5) * row[static_cast<std::size_t>(c)];
        }
        if (copy >= 0) row[static_cast<std::size_t>(copy)] = row[0];
        row[static_cast<std::size_t>(q)] = w + 0.3 * z(gen);
    }
    return rows;
}

RunningMoments moments_of(const std::vector<std::vector<double>>& rows, Eigen::Index q) {
    RunningMoments m(q + 1);
    for (const auto& row : rows) m.add(row.data());
    return m;
}

// Everything a solve leaves that its callers read.
void expect_same(const SideSolver& a, const SideSolver& b, Eigen::Index q) {
    for (Eigen::Index c = 0; c < q; ++c) {
        EXPECT_TRUE(same_bits(a.slopes()(c), b.slopes()(c))) << "slope " << c;
        EXPECT_TRUE(same_bits(a.forward()(c), b.forward()(c))) << "forward " << c;
        EXPECT_TRUE(same_bits(a.inverse_pivots()[c], b.inverse_pivots()[c])) << "pivot " << c;
        // Up to the unrolled sizes the factor is kept by rows, above them by columns.
        const bool by_rows = q <= korva_free::tree::kLargestUnrolledSize;
        for (Eigen::Index j = 0; j < c; ++j) {
            const Eigen::Index at = by_rows ? c * q + j : c + j * q;
            const double* fa = by_rows ? a.factor() : a.factor_by_columns();
            const double* fb = by_rows ? b.factor() : b.factor_by_columns();
            EXPECT_TRUE(same_bits(fa[at], fb[at])) << "factor " << c << ", " << j;
        }
    }
    EXPECT_TRUE(same_bits(a.unclipped_SSE(), b.unclipped_SSE()));
    EXPECT_TRUE(same_bits(a.conditioning(), b.conditioning()));
    EXPECT_TRUE(same_bits(a.ridge(), b.ridge()));
}

}  // namespace

TEST(SideSolver, TwoSidesAtOnceSolveAsEachAlone) {
    for (Eigen::Index q : {1, 2, 3, 7, 10, 11, 16, 17, 24}) {
        SCOPED_TRACE(q);
        const auto rows = rows_of(q, 40 + 3 * static_cast<int>(q), static_cast<unsigned>(q));
        // The second side: the first with a few more rows, as a scan meets them.
        auto more = rows;
        const auto extra = rows_of(q, 3, 100 + static_cast<unsigned>(q));
        more.insert(more.end(), extra.begin(), extra.end());
        const RunningMoments m = moments_of(rows, q), m_more = moments_of(more, q);

        SideSolver first(q), second(q), alone(q), alone_more(q);
        const auto [ok_first, ok_second] = first.solve_two(m, second, m_more);
        ASSERT_TRUE(ok_first);
        ASSERT_TRUE(ok_second);
        ASSERT_TRUE(alone.solve(m));
        ASSERT_TRUE(alone_more.solve(m_more));
        expect_same(first, alone, q);
        expect_same(second, alone_more, q);
    }
}

TEST(SideSolver, ASideThatCannotBeSolvedLeavesTheOtherAsAlone) {
    const Eigen::Index q = 6;
    // Two equal columns: the second pivot vanishes, so that side goes to turbosolve.
    const RunningMoments good = moments_of(rows_of(q, 50, 7), q), bad = moments_of(rows_of(q, 50, 8, 3), q);
    SideSolver alone(q);
    ASSERT_TRUE(alone.solve(good));
    {
        SideSolver first(q), second(q);
        const auto [ok_first, ok_second] = first.solve_two(good, second, bad);
        EXPECT_TRUE(ok_first);
        EXPECT_FALSE(ok_second);
        expect_same(first, alone, q);
    }
    {
        SideSolver first(q), second(q);
        const auto [ok_first, ok_second] = first.solve_two(bad, second, good);
        EXPECT_FALSE(ok_first);
        EXPECT_TRUE(ok_second);
        expect_same(second, alone, q);
    }
}

#include "tree/clip_reference.hpp"

namespace {

// Σ (w − clip(t))² of a fit over every row, t = w̄ + (z − z̄)·β, directly.
double clipped_directly(const korva_free::tree::RowMatrix& rows, const RunningMoments& m, const Eigen::VectorXd& beta,
                        double lower, double upper) {
    const Eigen::Index q = beta.size();
    double sum = 0.0;
    for (Eigen::Index i = 0; i < rows.rows(); ++i) {
        double t = m.mean(q);
        for (Eigen::Index c = 0; c < q; ++c) t += (rows(i, c) - m.mean(c)) * beta(c);
        const double e = rows(i, q) - std::min(std::max(t, lower), upper);
        sum += e * e;
    }
    return sum;
}

}  // namespace

// The clipped residual sum of fits near a clip reference's, from the reference's band and the moments
// of the rows that stay beyond an end, equals the sum over every row: with more clipped rows than the
// band holds at both ends, so that both ends' moments take part; and with every row there three times,
// so that equal rooms straddle the band's edge.
TEST(ClipReference, ClippedSumOfANearbyFitIsTheSumOverEveryRow) {
    for (const int copies : {1, 3})
    for (Eigen::Index q : {3, 6, 10}) {
        SCOPED_TRACE(testing::Message() << "q " << q << ", copies " << copies);
        const auto distinct = rows_of(q, 600 / copies, 20 + static_cast<unsigned>(q));
        std::vector<std::vector<double>> data;
        for (int copy = 0; copy < copies; ++copy) data.insert(data.end(), distinct.begin(), distinct.end());
        korva_free::tree::RowMatrix rows(static_cast<Eigen::Index>(data.size()), q + 1);
        for (Eigen::Index i = 0; i < rows.rows(); ++i)
            for (Eigen::Index c = 0; c <= q; ++c) rows(i, c) = data[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
        const RunningMoments m = moments_of(data, q);
        SideSolver solver(q);
        ASSERT_TRUE(solver.solve(m));
        Eigen::VectorXd diagonal(q);
        for (Eigen::Index c = 0; c < q; ++c) diagonal(c) = m.comoment(c, c) + solver.ridge();
        const double nu = solver.scaled_inverse_bound(m, diagonal);
        ASSERT_TRUE(std::isfinite(nu));
        // A range that clips about a fifth of the fitted values at each end.
        const double lower = m.mean(q) - 1.0, upper = m.mean(q) + 1.0;
        korva_free::tree::ClipReference clip(q, rows, lower, upper, 32);
        const double at_reference = clip.reset({0, 0, 0, rows.rows()}, m, solver.slopes(), solver.ridge(), nu);
        EXPECT_NEAR(at_reference, clipped_directly(rows, m, solver.slopes(), lower, upper), 1e-9 * at_reference);
        for (double step : {1e-6, 1e-4}) {
            Eigen::VectorXd beta = solver.slopes();
            for (Eigen::Index c = 0; c < q; ++c) beta(c) += step * (c % 2 == 0 ? 1.0 : -1.0);
            const double d2 = clip.distance2(m, beta);
            ASSERT_TRUE(clip.covers(d2)) << step;
            double unclipped = 0.0;
            for (Eigen::Index i = 0; i < rows.rows(); ++i) {
                double t = m.mean(q);
                for (Eigen::Index c = 0; c < q; ++c) t += (rows(i, c) - m.mean(c)) * beta(c);
                unclipped += (rows(i, q) - t) * (rows(i, q) - t);
            }
            long visited = 0;
            const double expected = clipped_directly(rows, m, beta, lower, upper);
            EXPECT_NEAR(clip.clipped(m, beta, unclipped, d2, visited), expected, 1e-9 * expected) << step;
        }
    }
}

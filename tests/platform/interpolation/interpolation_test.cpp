// Scattered 2-D interpolation against scipy 1.10's Delaunay, LinearNDInterpolator and cKDTree
// (tools/reference/interpolation_cases.py), and the leaf-cost table's worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/interpolation/linear_interpolator.hpp"
#include "platform/interpolation/nearest.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;
using namespace korva_free::interpolation;

namespace {

// The bound grows with the expected size: for 292 it allows about 2.9e-10, for 0 exactly 1e-12.
constexpr double rel_tol = 1e-12;

// NaN stands for a query outside the hull and needs its own branch, because NaN compares unequal
// even to itself and EXPECT_NEAR would fail on a correct result. The reverse mistake, NaN where a
// number is expected, still fails in EXPECT_NEAR, since a comparison with NaN is false.
void expect_value(double expected, double actual, const std::string& what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
        return;
    }
    EXPECT_NEAR(expected, actual, rel_tol * (1.0 + std::fabs(expected))) << what;
}

// Simplices are flattened, three vertex indices per triangle, and nearest holds one point index
// per query row. Both stay text until the comparison, where they are parsed as integers and must
// match exactly.
struct ReferenceCase {
    std::string name;
    Eigen::MatrixXd points;
    Eigen::VectorXd values;
    std::vector<std::string> simplices;
    Eigen::MatrixXd queries;
    Eigen::VectorXd interpolated;
    std::vector<std::string> nearest;
};

ReferenceCase load_case(const std::filesystem::path& file) {
    const auto fx = korva_test::Fixture::load(file);
    // Aggregate initialisation goes by position, so this list must keep the order of the members
    // of ReferenceCase.
    return {file.stem().string(), fx.matrix("points"),  fx.vector("values"), fx.tokens("simplices"),
            fx.matrix("queries"),  fx.vector("interpolated"), fx.tokens("nearest")};
}

class InterpolationReference : public ::testing::TestWithParam<std::filesystem::path> {};

// Both the order of the triangles and the order of the three vertices inside each one must match,
// so a result that describes the same triangles in another order fails.
TEST_P(InterpolationReference, TrianglesAreScipysWithTheirVertexOrder) {
    const ReferenceCase c = load_case(GetParam());
    const DelaunayTriangulation tri = delaunay(c.points);
    // A wrong triangle count has to end the test here, because the loop indexes the flat list from
    // the computed count. Triangle 2, for example, reads tokens 6, 7 and 8.
    ASSERT_EQ(tri.simplices.size() * 3, c.simplices.size()) << c.name;
    for (std::size_t s = 0; s < tri.simplices.size(); ++s)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(tri.simplices[s][k], std::stoi(c.simplices[3 * s + k])) << c.name << " simplex " << s;
}

TEST_P(InterpolationReference, BatchValuesMatchLinearNDInterpolatorInsideAndOutsideTheHull) {
    const ReferenceCase c = load_case(GetParam());
    const LinearInterpolator f(c.points, c.values);
    // All queries go through one call, in row order, unlike the single-query test, which calls the
    // interpolator once per row.
    const Eigen::VectorXd got = f(c.queries);
    ASSERT_EQ(got.size(), c.interpolated.size());
    for (Eigen::Index i = 0; i < got.size(); ++i)
        expect_value(c.interpolated(i), got(i), c.name + " query " + std::to_string(i));
}

// A single query starts its search afresh; on a shared edge it may end in the other triangle,
// which changes the value by rounding only.
TEST_P(InterpolationReference, SingleQueriesAgreeWithTheBatch) {
    const ReferenceCase c = load_case(GetParam());
    const LinearInterpolator f(c.points, c.values);
    for (Eigen::Index i = 0; i < c.queries.rows(); ++i)
        expect_value(c.interpolated(i), f(c.queries(i, 0), c.queries(i, 1)), c.name + " query " + std::to_string(i));
}

TEST_P(InterpolationReference, NearestPointIsCKDTreesLowestIndexOnTies) {
    // No interpolator is built here: the search works on the raw points, so it also has an answer
    // for queries outside the hull.
    const ReferenceCase c = load_case(GetParam());
    for (Eigen::Index i = 0; i < c.queries.rows(); ++i)
        EXPECT_EQ(nearest_point(c.points, c.queries(i, 0), c.queries(i, 1)),
                  std::stol(c.nearest[static_cast<std::size_t>(i)]))
            << c.name << " query " << i;
}

// The generator turns each file stem into a test name, so stems have to be unique and made of
// letters, digits and underscores, as GoogleTest demands of parameter names.
INSTANTIATE_TEST_SUITE_P(Fixtures, InterpolationReference,
                         ::testing::ValuesIn(korva_test::fixture_files("interpolation")),
                         [](const auto& info) { return info.param.stem().string(); });

// The leaf-cost table: rows (n, p, C).
const double benchmarks[20][3] = {
    {5, 2, 292},      {20, 5, 258},     {20, 10, 217},    {80, 5, 238},     {80, 10, 153},
    {80, 20, 211},    {320, 5, 273},    {320, 10, 135},   {320, 20, 140},   {1280, 5, 104},
    {1280, 10, 91},   {1280, 20, 106},  {5000, 5, 48},    {5000, 10, 65},   {5000, 20, 88},
    {20000, 5, 37},   {20000, 10, 44},  {20000, 20, 69},  {50000, 5, 31},   {50000, 20, 58},
};

// Row i of the table becomes point i, so the nearest indices expected below are row numbers of
// benchmarks, counted from 0.
struct BenchmarkTable {
    Eigen::MatrixXd points{20, 2};
    Eigen::VectorXd values{20};
    BenchmarkTable() {
        for (int i = 0; i < 20; ++i) {
            points(i, 0) = benchmarks[i][0];
            points(i, 1) = benchmarks[i][1];
            values(i) = benchmarks[i][2];
        }
    }
};

TEST(LeafCostTable, WorkedQueries) {
    const BenchmarkTable table;
    const LinearInterpolator f(table.points, table.values);
    struct Case {
        const char* what;
        double n, p;
        double value;         // NaN: outside the hull
        Eigen::Index nearest;
    };
    const double nan = std::nan("");
    // The point (200, 5) lies halfway between (80, 5) and (320, 5), so its value is (238 + 273) /
    // 2 = 255.5. It is also 120 away from both, and the tie goes to the lower index, row 3 rather
    // than row 6. For (100000, 10), row 18 wins over row 19 because p differs by 5 instead of 10.
    const Case cases[] = {
        {"a table point gives its own multiplier", 320, 10, 135.0, 7},
        {"a grid edge interpolates between its ends", 200, 5, 255.5, 3},
        {"a hull corner", 5, 2, 292.0, 0},
        {"beyond the largest n", 100000, 10, nan, 18},
        {"above the largest p", 1000, 40, nan, 11},
    };
    for (const Case& c : cases) {
        const double got = f(c.n, c.p);
        if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
        else EXPECT_DOUBLE_EQ(c.value, got) << c.what;
        // The nearest point is checked for the NaN cases too, since a query outside the hull still
        // has one.
        EXPECT_EQ(c.nearest, nearest_point(table.points, c.n, c.p)) << c.what;
    }
}

// Linear interpolation reproduces a linear function on every triangle, so the expected values hold
// whichever way the points are triangulated.
TEST(LinearInterpolator, ReproducesALinearFunctionInsideTheHull) {
    Eigen::MatrixXd points(7, 2);
    // The four corners of a 4 by 3 rectangle come first, then three interior points, so the hull
    // is the rectangle itself.
    points << 0, 0, 4, 0, 4, 3, 0, 3, 2, 1.5, 1, 2.5, 3.5, 0.5;
    Eigen::VectorXd values(7);
    for (int i = 0; i < 7; ++i) values(i) = 2.0 * points(i, 0) - 3.0 * points(i, 1) + 1.0;
    const LinearInterpolator f(points, values);
    // Steps of 0.25 are exact in binary, so the loops reach 4.0 and 3.0 exactly and the queries
    // include the hull's edges and corners, which must count as inside.
    for (double x = 0.0; x <= 4.0; x += 0.25)
        for (double y = 0.0; y <= 3.0; y += 0.25) EXPECT_NEAR(2.0 * x - 3.0 * y + 1.0, f(x, y), 1e-13) << x << ", " << y;
    // These two queries miss the rectangle by only 0.01, on the left and at the top.
    EXPECT_TRUE(std::isnan(f(-0.01, 1.0)));
    EXPECT_TRUE(std::isnan(f(2.0, 3.01)));
    // A query that is not finite yields NaN here, whereas nearest_point throws ValueError for a
    // NaN coordinate.
    EXPECT_TRUE(std::isnan(f(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(f(INFINITY, 1.0)));
}

TEST(LinearInterpolator, RejectsInputItCannotTriangulate) {
    struct Case {
        const char* what;
        Eigen::MatrixXd points;
        Eigen::Index n_values;
        bool value_error;  // else RuntimeError from qhull
    };
    Eigen::MatrixXd two(2, 2), three_cols(3, 3), collinear(4, 2), with_nan(3, 2);
    two << 0, 0, 1, 1;
    three_cols.setZero();
    // The collinear points serve two cases: with three values the count is wrong, with four the
    // sizes agree and only the geometry is left to fail.
    collinear << 0, 0, 1, 1, 2, 2, 3, 3;
    with_nan << 0, 0, 1, std::nan(""), 0, 1;
    const Case cases[] = {
        {"fewer than three points", two, 2, true},
        {"three coordinates", three_cols, 3, true},
        {"a NaN coordinate", with_nan, 3, true},
        {"fewer values than points", collinear, 3, true},
        {"all points on one line", collinear, 4, false},
    };
    // Unusable shapes, counts or coordinates must raise ValueError, and well-formed points without
    // a triangulation RuntimeError, so callers can tell the two apart.
    for (const Case& c : cases) {
        const Eigen::VectorXd values = Eigen::VectorXd::Zero(c.n_values);
        if (c.value_error) EXPECT_THROW(LinearInterpolator(c.points, values), ValueError) << c.what;
        else EXPECT_THROW(LinearInterpolator(c.points, values), RuntimeError) << c.what;
    }
    const BenchmarkTable table;
    // The table builds a valid interpolator, as the worked queries show, so the error comes from
    // the query matrix having three columns instead of two.
    EXPECT_THROW(LinearInterpolator(table.points, table.values)(Eigen::MatrixXd::Zero(2, 3)), ValueError);
}

TEST(NearestPoint, TiesGoToTheLowestIndexAndBadInputIsRejected) {
    Eigen::MatrixXd square(4, 2);
    square << 1, 1, -1, 1, -1, -1, 1, -1;
    // The origin is sqrt(2) from all four corners, so index 0 wins.
    EXPECT_EQ(0, nearest_point(square, 0.0, 0.0));
    // Corners 1 and 2 are both at distance 1, so this tie goes to an index other than 0.
    EXPECT_EQ(1, nearest_point(square, -1.0, 0.0));
    // Without a tie the distance decides: the squared distance to corner 2 is 0.25 + 0.16 = 0.41,
    // and the next smallest is 2.41.
    EXPECT_EQ(2, nearest_point(square, -0.5, -0.6));
    EXPECT_THROW(nearest_point(square, std::nan(""), 0.0), ValueError);
    EXPECT_THROW(nearest_point(Eigen::MatrixXd(0, 2), 0.0, 0.0), ValueError);
    EXPECT_THROW(nearest_point(Eigen::MatrixXd::Zero(3, 3), 0.0, 0.0), ValueError);
}

}  // namespace

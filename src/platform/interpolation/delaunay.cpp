#include "platform/interpolation/delaunay.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "korva_free/errors.hpp"

extern "C" {
#include <libqhull_r/libqhull_r.h>
}

namespace korva_free::interpolation {
namespace {

// The options scipy.spatial.Delaunay hands qhull for 2-D input (its defaults plus the required "Qt").
constexpr char delaunay_command[] = "qhull d Qbb Qc Qz Q12 Qt";

// qhull writes its diagnostics to a FILE; this one collects them in memory for the error message.
class MessageStream {
public:
    MessageStream() : file_(open_memstream(&buffer_, &size_)) {}
    ~MessageStream() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(buffer_);
    }
    MessageStream(const MessageStream&) = delete;
    MessageStream& operator=(const MessageStream&) = delete;

    FILE* file() const { return file_ != nullptr ? file_ : stderr; }
    std::string text() {
        if (file_ == nullptr) return {};
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    FILE* file_ = nullptr;
};

// One qhull run; its memory is released on every exit.
class QhullRun {
public:
    explicit QhullRun(FILE* errors) { qh_zero(&qh_, errors); }
    ~QhullRun() {
        qh_freeqhull(&qh_, !qh_ALL);
        int still_long = 0, total_long = 0;
        qh_memfreeshort(&qh_, &still_long, &total_long);
    }
    QhullRun(const QhullRun&) = delete;
    QhullRun& operator=(const QhullRun&) = delete;

    qhT* get() { return &qh_; }

private:
    qhT qh_{};
};

void check_points(const Eigen::MatrixXd& points) {
    if (points.cols() != 2)
        throw ValueError("Delaunay triangulation needs points with 2 coordinates, got " +
                         std::to_string(points.cols()));
    if (points.rows() < 3)
        throw ValueError("Delaunay triangulation needs at least 3 points, got " + std::to_string(points.rows()));
    if (!points.allFinite()) throw ValueError("Delaunay triangulation needs finite point coordinates");
}

// scipy's lift of a query point onto the paraboloid uses qhull's rescaling of the last coordinate (Qbb).
void read_paraboloid(const qhT& qh, DelaunayTriangulation& tri) {
    if (qh.SCALElast) {
        tri.paraboloid_scale = qh.last_newhigh / (qh.last_high - qh.last_low);
        tri.paraboloid_shift = -qh.last_low * tri.paraboloid_scale;
    }
}

// The lower facets of the lifted hull are the triangles, numbered in qhull's facet order.
std::map<unsigned, int> triangle_numbers(qhT* qh) {
    std::map<unsigned, int> numbers;
    facetT* facet = nullptr;
    FORALLfacets {
        if (facet->upperdelaunay == qh->UPPERdelaunay) {
            if (qh_setsize(qh, facet->vertices) != 3 || qh_setsize(qh, facet->neighbors) != 3)
                throw RuntimeError("qhull returned a non-simplicial facet");
            numbers.emplace(facet->id, static_cast<int>(numbers.size()));
        }
    }
    return numbers;
}

void read_triangles(qhT* qh, DelaunayTriangulation& tri) {
    const std::map<unsigned, int> numbers = triangle_numbers(qh);
    facetT* facet = nullptr;
    FORALLfacets {
        if (facet->upperdelaunay != qh->UPPERdelaunay) continue;
        std::array<int, 3> vertices{}, neighbors{};
        for (int k = 0; k < 3; ++k) {
            const auto* vertex = SETelemt_(facet->vertices, k, vertexT);
            vertices[k] = qh_pointid(qh, vertex->point);
            const auto* neighbor = SETelemt_(facet->neighbors, k, facetT);
            const auto found = numbers.find(neighbor->id);
            neighbors[k] = found == numbers.end() ? -1 : found->second;
        }
        // qhull's clockwise facets are turned counter-clockwise; neighbour k stays opposite vertex k.
        if (facet->toporient == qh_ORIENTclock) {
            std::swap(vertices[0], vertices[1]);
            std::swap(neighbors[0], neighbors[1]);
        }
        tri.simplices.push_back(vertices);
        tri.neighbors.push_back(neighbors);
        tri.equations.push_back({facet->normal[0], facet->normal[1], facet->normal[2], facet->offset});
    }
}

}  // namespace

DelaunayTriangulation delaunay(const Eigen::MatrixXd& points) {
    check_points(points);
    DelaunayTriangulation tri;
    tri.points = points;
    for (int d = 0; d < 2; ++d) {
        tri.min_bound[d] = points.col(d).minCoeff();
        tri.max_bound[d] = points.col(d).maxCoeff();
    }

    // qhull reads the coordinates row by row and may not change them; it gets its own copy.
    std::vector<coordT> coordinates(static_cast<std::size_t>(points.size()));
    for (Eigen::Index i = 0; i < points.rows(); ++i)
        for (Eigen::Index d = 0; d < 2; ++d) coordinates[static_cast<std::size_t>(2 * i + d)] = points(i, d);

    MessageStream messages;
    QhullRun run(messages.file());
    std::string command = delaunay_command;
    const int exit_code = qh_new_qhull(run.get(), 2, static_cast<int>(points.rows()), coordinates.data(), False,
                                       command.data(), nullptr, messages.file());
    // "Qt" has triangulated the output already, inside qhull's own error handling.
    if (exit_code != 0) throw RuntimeError("qhull failed to triangulate the points:\n" + messages.text());
    read_paraboloid(*run.get(), tri);
    read_triangles(run.get(), tri);
    return tri;
}

}  // namespace korva_free::interpolation

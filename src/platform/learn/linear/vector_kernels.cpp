#include "platform/learn/linear/vector_kernels.hpp"

// One source, two builds: the default target lowers the four-wide vectors onto SSE2 pairs, the AVX2
// target onto single registers; lane by lane the operations are the same. The ThreadSanitizer build
// defines KORVA_NO_TARGET_CLONES: the clones' resolver runs before the sanitizer is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(KORVA_NO_TARGET_CLONES)
#define KORVA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVA_VECTOR_CLONES
#endif

namespace korva_free::learn::detail {
namespace {

// Four doubles at any 8-byte aligned address; may alias the arrays they are read from.
typedef double v4d __attribute__((vector_size(32), aligned(8), may_alias));

}  // namespace

KORVA_VECTOR_CLONES
double dot(const double* a, const double* b, Eigen::Index n) {
    v4d low = {0.0, 0.0, 0.0, 0.0};
    v4d high = low;
    Eigen::Index i = 0;
    for (; i + 8 <= n; i += 8) {
        low += *reinterpret_cast<const v4d*>(a + i) * *reinterpret_cast<const v4d*>(b + i);
        high += *reinterpret_cast<const v4d*>(a + i + 4) * *reinterpret_cast<const v4d*>(b + i + 4);
    }
    const v4d lanes = low + high;
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

KORVA_VECTOR_CLONES
void add_scaled(double c, const double* x, double* r, Eigen::Index n) {
    const v4d scale = {c, c, c, c};
    Eigen::Index i = 0;
    for (; i + 4 <= n; i += 4) {
        *reinterpret_cast<v4d*>(r + i) += scale * *reinterpret_cast<const v4d*>(x + i);
    }
    for (; i < n; ++i) r[i] += c * x[i];
}

}  // namespace korva_free::learn::detail

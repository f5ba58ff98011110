#pragma once
// turbosolve: ordinary least squares y ≈ X·β that picks its method from the problem's shape. Very
// wide problems (fewer rows than coefficients k and either k > 2000 or k / n > 5) go straight to SVD
// least squares; all others solve the normal equations, stabilised by default with a tiny ridge
// scaled to the data, falling back to a symmetric indefinite solve and then to least squares when
// the Gram matrix proves ill-conditioned or singular.
//
// The automatic ridge (ridge = true, ridge_scale > 0), exactly:
// - With an intercept the intercept is not penalised and the penalty is scaled from the centred
//   columns, so shifting a column changes only the intercept. Let x̄ⱼ be the mean of column j (its
//   pairwise sum divided by n; a column whose entries are all equal is centred on that value, so it
//   centres to exact zeros), ȳ the mean of y, Xc = X − 1·x̄ᵀ and yc = y − ȳ. With G = XcᵀXc and
//   λ = ridge_scale × mean(diag G), the slopes solve (G + λ·I)·β = Xcᵀ·yc and the intercept is
//   ȳ − x̄ᵀβ: the minimiser of ‖y − β₀ − Xβ‖² + λ‖β‖² over β₀ and β. When every column is constant
//   the slopes are zero and the intercept is ȳ.
// - Without an intercept, G = XᵀX and λ = ridge_scale × mean(diag G), added to every diagonal entry.
// - mean(diag G) averages all p entries when p ≤ 1000; above that, the 1001 entries at positions
//   ⌊i·(p − 1)/1000⌋, i = 0…1000 (numpy.linspace(0, p − 1, 1001) truncated).
// A fixed ridge (a number) is added to every diagonal entry of [1 | X]ᵀ[1 | X] (or XᵀX), the
// intercept's included; ridge = false solves those normal equations unpenalised. Either way the
// solver follows the coefficient count k: LU below 10, Cholesky from 10 (the symmetric indefinite
// solver if Cholesky fails), least squares on [1 | X] (or X) with cut-off eps·max(n, k) if the system
// is singular. When the normal equations over- or underflow (an entry beyond the double range, or,
// unless a fixed ridge is added, a varying column whose sum of squares falls below DBL_MIN / eps),
// or their solution is not finite, the same least squares solves the problem, on design columns
// first scaled to unit size by powers of two (coefficients scaled back), without a notice.
#include <Eigen/Core>

#include <concepts>
#include <optional>

namespace korva_free {

// The ridge term of turbosolve: none, the automatic data-scaled penalty, or a fixed penalty.
// `true` and `false` read as automatic and off; any number (0 and 1 included) is a fixed penalty.
class Ridge {
public:
    static constexpr Ridge off() { return Ridge(Kind::Off, 0.0); }
    static constexpr Ridge automatic() { return Ridge(Kind::Automatic, 0.0); }
    static constexpr Ridge fixed(double penalty) { return Ridge(Kind::Fixed, penalty); }

    constexpr Ridge(bool on) : Ridge(on ? automatic() : off()) {}
    template <std::floating_point T>
    constexpr Ridge(T penalty) : Ridge(fixed(static_cast<double>(penalty))) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    constexpr Ridge(T penalty) : Ridge(fixed(static_cast<double>(penalty))) {}
    // A pointer (a text, nullptr) would otherwise convert silently to bool.
    Ridge(const void*) = delete;

    constexpr bool is_off() const { return kind_ == Kind::Off; }
    constexpr bool is_automatic() const { return kind_ == Kind::Automatic; }
    constexpr bool is_fixed() const { return kind_ == Kind::Fixed; }
    // The fixed penalty; absent for off and automatic.
    constexpr std::optional<double> penalty() const {
        return is_fixed() ? std::optional<double>(penalty_) : std::nullopt;
    }
    friend constexpr bool operator==(const Ridge&, const Ridge&) = default;

private:
    enum class Kind { Off, Automatic, Fixed };
    constexpr Ridge(Kind kind, double penalty) : kind_(kind), penalty_(penalty) {}
    Kind kind_;
    double penalty_;
};

struct TurbosolveOptions {
    bool fit_intercept = true;          // add a leading column of ones; the intercept is betas[0]
    Ridge ridge = Ridge::automatic();   // off, automatic (ridge_scale × mean centred Gram diagonal) or fixed
    double ridge_scale = 1e-12;         // factor of the automatic penalty; no ridge at all unless > 0
    bool SSE = true;                    // also return the residual sum of squares
    int verbose = 1;                    // print the fallback notices when > 0
};

struct TurbosolveResult {
    Eigen::VectorXd betas;       // intercept first when fit_intercept, then slopes in X's column order
    std::optional<double> SSE;   // residual sum of squares, present when asked for
};

// Fits y ≈ X·β (rows are observations). X and y are never changed. Throws ValueError for an empty
// sample, when y's length differs from X's row count, for a non-finite fixed ridge, and for NaN or
// ±inf in the data ("Input X contains NaN or infinity.", "Input y contains NaN or infinity."), all
// before any work; LinAlgError when least squares fails to converge.
TurbosolveResult turbosolve(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const TurbosolveOptions& options = {});

}  // namespace korva_free

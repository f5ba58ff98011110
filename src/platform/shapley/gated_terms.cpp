#include "platform/shapley/gated_terms.hpp"

#include <bit>
#include <cmath>
#include <random>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/shapley/background.hpp"
#include "platform/shapley/estimators.hpp"

namespace korva_free::shapley {
namespace {

// A feature's part in the gate against one background row: free (its test gives the same for the
// profile and the row), must join (only the profile's value passes: the gate opens once the feature
// has joined) or must stay out (only the row's value passes).
enum class Role : std::uint8_t { free, must_join, must_stay_out };

double finished(const GatedTerm& term, double t) { return term.finish ? term.finish(t) : t; }
double affine(const GatedTerm& term, double t) { return term.offset + term.slope * t; }

double binomial(int n, int k) {
    double c = 1.0;
    for (int r = 1; r <= k; ++r) c = c * static_cast<double>(n - k + r) / static_cast<double>(r);
    return c;
}

// The values of the game "1 when every member of J has joined and no member of O has": each member
// of J gets (j - 1)!·o!/(j + o)!, each member of O minus j!·(o - 1)!/(j + o)!.
struct UnanimityShares {
    double joined = 0.0;
    double stayed_out = 0.0;
};
UnanimityShares unanimity_shares(int j, int o) {
    UnanimityShares s;
    if (j > 0) s.joined = 1.0 / (static_cast<double>(j) * binomial(j + o, j));
    if (o > 0) s.stayed_out = -1.0 / (static_cast<double>(o) * binomial(j + o, o));
    return s;
}

// The profile's side of one term: its gate results and contributions.
struct ProfileParts {
    std::vector<std::uint8_t> passes;
    std::vector<double> contributions;
    bool finite = true;
};

ProfileParts profile_parts(const GatedTerm& term, const GatedTermsExplainer::TermBackground& bg,
                           const Eigen::VectorXd& row) {
    ProfileParts parts;
    for (Eigen::Index k : bg.gated) {
        const GatedTerm::Feature& f = term.features[static_cast<std::size_t>(k)];
        parts.passes.push_back(f.passes(row(f.column)) ? 1 : 0);
    }
    for (Eigen::Index k : bg.linear) {
        const GatedTerm::Feature& f = term.features[static_cast<std::size_t>(k)];
        parts.contributions.push_back(f.contribution(row(f.column)));
        parts.finite = parts.finite && std::isfinite(parts.contributions.back());
    }
    return parts;
}

// The features of a term that can change its value for this profile, numbered 0 … m - 1: a gated
// feature where some row's gate result differs from the profile's, a contribution that differs.
struct Players {
    std::vector<Eigen::Index> feature;      // term feature of each player
    std::vector<int> of_gate, of_linear;    // player of each gate and contribution, or -1
};

Players players_of(const GatedTerm& term, const GatedTermsExplainer::TermBackground& bg, const ProfileParts& x,
                   Eigen::Index n) {
    std::vector<char> active(term.features.size(), 0);
    for (std::size_t g = 0; g < bg.gated.size(); ++g)
        for (Eigen::Index i = 0; i < n && !active[static_cast<std::size_t>(bg.gated[g])]; ++i)
            if (bg.passes[g * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] != x.passes[g])
                active[static_cast<std::size_t>(bg.gated[g])] = 1;
    for (std::size_t l = 0; l < bg.linear.size(); ++l)
        for (Eigen::Index i = 0; i < n && !active[static_cast<std::size_t>(bg.linear[l])]; ++i)
            if (!(bg.contributions(static_cast<Eigen::Index>(l), i) == x.contributions[l]))
                active[static_cast<std::size_t>(bg.linear[l])] = 1;
    Players p;
    std::vector<int> player(term.features.size(), -1);
    for (std::size_t k = 0; k < term.features.size(); ++k)
        if (active[k]) {
            player[k] = static_cast<int>(p.feature.size());
            p.feature.push_back(static_cast<Eigen::Index>(k));
        }
    for (Eigen::Index k : bg.gated) p.of_gate.push_back(player[static_cast<std::size_t>(k)]);
    for (Eigen::Index k : bg.linear) p.of_linear.push_back(player[static_cast<std::size_t>(k)]);
    return p;
}

// One background row whose game the closed form does not cover: clipping is within reach (only the
// difference from the affine part is left), or a part is not finite (the whole game is left).
struct GameRow {
    Eigen::Index row = 0;
    bool finite = true;
    std::vector<Role> roles;   // per player
    std::vector<double> step;  // per player: profile minus row contribution (0 without one)
    double empty_sum = 0.0;    // the sum with every contribution of the row
};

class TermGame {
public:
    TermGame(const GatedTerm& term, const GatedTermsExplainer::TermBackground& bg, const ProfileParts& x,
             const Players& players)
        : term_(term), bg_(bg), x_(x), players_(players), m_(static_cast<int>(players.feature.size())) {}

    int players() const { return m_; }

    // Adds the closed-form values of row i's affine game to `values`; a row whose gate some feature
    // closes for the profile and the row alike adds nothing. Keeps the row in `remainders` when the
    // closed form does not cover its whole game.
    void add_affine_values(Eigen::Index i, Eigen::VectorXd& values, std::vector<GameRow>& remainders) const;

    // What a remainder row's game is worth for a coalition: nothing with the gate closed; otherwise
    // the finish minus its affine part at `sum` (finite rows), or the finish of the sum the members
    // give (`member(p)` tells whether player p has joined).
    template <class Member>
    double remainder(const GameRow& r, bool open, double sum, const Member& member) const {
        if (!open) return 0.0;
        if (r.finite) return finished(term_, sum) - affine(term_, sum);
        double direct = term_.intercept;
        for (std::size_t l = 0; l < bg_.linear.size(); ++l) {
            const int p = players_.of_linear[l];
            direct += p >= 0 && member(p) ? x_.contributions[l] : bg_.contributions(static_cast<Eigen::Index>(l), r.row);
        }
        return finished(term_, direct);
    }

private:
    const GatedTerm& term_;
    const GatedTermsExplainer::TermBackground& bg_;
    const ProfileParts& x_;
    const Players& players_;
    int m_;
};

void TermGame::add_affine_values(Eigen::Index i, Eigen::VectorXd& values, std::vector<GameRow>& remainders) const {
    const auto n = static_cast<std::size_t>(bg_.contributions.cols());
    GameRow r{.row = i,
              .finite = bg_.finite[static_cast<std::size_t>(i)] != 0 && x_.finite,
              .roles = std::vector<Role>(static_cast<std::size_t>(m_), Role::free),
              .step = std::vector<double>(static_cast<std::size_t>(m_), 0.0),
              .empty_sum = bg_.base_sums(i)};
    for (std::size_t g = 0; g < bg_.gated.size(); ++g) {
        const bool row_passes = bg_.passes[g * n + static_cast<std::size_t>(i)] != 0;
        const bool profile_passes = x_.passes[g] != 0;
        if (!row_passes && !profile_passes) return;
        const int p = players_.of_gate[g];
        if (p >= 0 && row_passes != profile_passes)
            r.roles[static_cast<std::size_t>(p)] = profile_passes ? Role::must_join : Role::must_stay_out;
    }
    for (std::size_t l = 0; l < bg_.linear.size(); ++l) {
        const int p = players_.of_linear[l];
        if (p >= 0)
            r.step[static_cast<std::size_t>(p)] =
                x_.contributions[l] - bg_.contributions(static_cast<Eigen::Index>(l), i);
    }
    if (!r.finite) {
        remainders.push_back(std::move(r));
        return;
    }
    int joined = 0, stayed_out = 0;
    double sum = r.empty_sum;  // the sum at the smallest open coalition: the members that must join
    for (int p = 0; p < m_; ++p) {
        const auto at = static_cast<std::size_t>(p);
        if (r.roles[at] == Role::must_join) ++joined, sum += r.step[at];
        if (r.roles[at] == Role::must_stay_out) ++stayed_out;
    }
    const double at_open = affine(term_, sum);
    double free_total = 0.0, lo = sum, hi = sum;
    for (int p = 0; p < m_; ++p) {
        const auto at = static_cast<std::size_t>(p);
        if (r.roles[at] != Role::free) continue;
        free_total += term_.slope * r.step[at];
        (r.step[at] < 0.0 ? lo : hi) += r.step[at];
    }
    // The gate alone, and each free contribution once it has joined as well.
    const UnanimityShares gate = unanimity_shares(joined, stayed_out);
    const UnanimityShares with_one = unanimity_shares(joined + 1, stayed_out);
    for (int p = 0; p < m_; ++p) {
        const auto at = static_cast<std::size_t>(p);
        if (r.roles[at] == Role::must_join)
            values(p) += at_open * gate.joined + free_total * with_one.joined;
        else if (r.roles[at] == Role::must_stay_out)
            values(p) += at_open * gate.stayed_out + free_total * with_one.stayed_out;
        else
            values(p) += term_.slope * r.step[at] * with_one.joined;
    }
    // A clipped affine map that does not clip at both ends of the reachable sums clips nowhere between.
    if (finished(term_, lo) != affine(term_, lo) || finished(term_, hi) != affine(term_, hi))
        remainders.push_back(std::move(r));
}

// Bits of the players whose role in `r` is `role`.
std::uint32_t role_mask(const GameRow& r, Role role) {
    std::uint32_t mask = 0;
    for (std::size_t p = 0; p < r.roles.size(); ++p)
        if (r.roles[p] == role) mask |= std::uint32_t{1} << p;
    return mask;
}

// The remainder rows' games summed over every open coalition (the members that must join, then
// every subset of the free players), then their exact values.
Eigen::VectorXd enumerated_values(const TermGame& game, const std::vector<GameRow>& rows) {
    const int m = game.players();
    const std::uint32_t all = (std::uint32_t{1} << m) - 1;
    Eigen::VectorXd worth = Eigen::VectorXd::Zero(all + 1);
    std::vector<double> sums(all + 1);
    for (const GameRow& r : rows) {
        const std::uint32_t joined = role_mask(r, Role::must_join);
        const std::uint32_t free = all & ~joined & ~role_mask(r, Role::must_stay_out);
        double start = r.empty_sum;
        for (int p = 0; p < m; ++p)
            if ((joined >> p) & 1u) start += r.step[static_cast<std::size_t>(p)];
        std::uint32_t subset = 0;
        do {
            // Ascending subsets: the one without the lowest member has its sum already.
            sums[subset] = subset == 0 ? start
                                       : sums[subset & (subset - 1)] + r.step[static_cast<std::size_t>(std::countr_zero(subset))];
            const std::uint32_t coalition = joined | subset;
            worth(coalition) += game.remainder(r, true, sums[subset], [coalition](int p) { return (coalition >> p) & 1u; });
            subset = (subset - free) & free;
        } while (subset != 0);
    }
    return values_of_worths(worth, m);
}

// The remainder rows' games by antithetic random orders: each order walked forwards and backwards,
// every player's marginal contribution taken where it joins.
Eigen::VectorXd sampled_values(const TermGame& game, const std::vector<GameRow>& rows) {
    const int m = game.players();
    std::mt19937 generator(term_permutation_seed);
    Eigen::VectorXd sums = Eigen::VectorXd::Zero(m);
    std::vector<char> members(static_cast<std::size_t>(m));
    const auto member = [&members](int p) { return members[static_cast<std::size_t>(p)] != 0; };
    for (int k = 0; k < term_permutations; ++k) {
        const std::vector<Eigen::Index> order = random_order(m, generator);
        for (int direction = 0; direction < 2; ++direction) {
            for (const GameRow& r : rows) {
                std::fill(members.begin(), members.end(), 0);
                int missing = 0, intruders = 0;  // members that must join and have not; that must not and have
                for (Role role : r.roles) missing += role == Role::must_join;
                double sum = r.empty_sum;
                double before = game.remainder(r, missing == 0, sum, member);
                for (int s = 0; s < m; ++s) {
                    const Eigen::Index p = order[static_cast<std::size_t>(direction == 0 ? s : m - 1 - s)];
                    const auto at = static_cast<std::size_t>(p);
                    members[at] = 1;
                    missing -= r.roles[at] == Role::must_join;
                    intruders += r.roles[at] == Role::must_stay_out;
                    sum += r.step[at];
                    const double after = game.remainder(r, missing == 0 && intruders == 0, sum, member);
                    sums(p) += after - before;
                    before = after;
                }
            }
        }
    }
    return sums / (2.0 * term_permutations);
}

GatedTermsExplainer::TermBackground read_background(const GatedTerm& term, const Eigen::MatrixXd& background) {
    GatedTermsExplainer::TermBackground bg;
    const Eigen::Index n = background.rows();
    for (std::size_t k = 0; k < term.features.size(); ++k) {
        const GatedTerm::Feature& f = term.features[k];
        if (f.column < 0 || f.column >= background.cols())
            throw ValueError("a term reads column " + std::to_string(f.column) + " of a background with " +
                             std::to_string(background.cols()) + " columns");
        if (f.passes) bg.gated.push_back(static_cast<Eigen::Index>(k));
        if (f.contribution) bg.linear.push_back(static_cast<Eigen::Index>(k));
    }
    bg.passes.resize(bg.gated.size() * static_cast<std::size_t>(n));
    for (std::size_t g = 0; g < bg.gated.size(); ++g) {
        const GatedTerm::Feature& f = term.features[static_cast<std::size_t>(bg.gated[g])];
        for (Eigen::Index i = 0; i < n; ++i)
            bg.passes[g * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] = f.passes(background(i, f.column)) ? 1 : 0;
    }
    bg.contributions.resize(static_cast<Eigen::Index>(bg.linear.size()), n);
    for (std::size_t l = 0; l < bg.linear.size(); ++l) {
        const GatedTerm::Feature& f = term.features[static_cast<std::size_t>(bg.linear[l])];
        for (Eigen::Index i = 0; i < n; ++i)
            bg.contributions(static_cast<Eigen::Index>(l), i) = f.contribution(background(i, f.column));
    }
    bg.base_sums.resize(n);
    bg.finite.resize(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        double sum = term.intercept;
        for (Eigen::Index l = 0; l < bg.contributions.rows(); ++l) sum += bg.contributions(l, i);
        bg.base_sums(i) = sum;
        bg.finite[static_cast<std::size_t>(i)] = std::isfinite(sum) && bg.contributions.col(i).allFinite();
    }
    return bg;
}

}  // namespace

GatedTermsExplainer::GatedTermsExplainer(std::vector<GatedTerm> terms, const Eigen::MatrixXd& background)
    : terms_(std::move(terms)), rows_(background.rows()), columns_(background.cols()) {
    if (background.rows() == 0) throw ValueError("the background of the Shapley explainer has no rows");
    for (const GatedTerm& term : terms_) backgrounds_.push_back(read_background(term, background));
}

TermValues GatedTermsExplainer::explain(const Eigen::VectorXd& row) const {
    if (row.size() != columns_)
        throw ValueError("the row has " + std::to_string(row.size()) + " values, but the background has " +
                         std::to_string(columns_) + " columns");
    TermValues out{Eigen::VectorXd::Zero(columns_)};
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        const GatedTerm& term = terms_[t];
        const TermBackground& bg = backgrounds_[t];
        const ProfileParts x = profile_parts(term, bg, row);
        const Players players = players_of(term, bg, x, rows_);
        const TermGame game(term, bg, x, players);
        if (game.players() == 0) continue;
        Eigen::VectorXd values = Eigen::VectorXd::Zero(game.players());
        std::vector<GameRow> remainders;
        for (Eigen::Index i = 0; i < rows_; ++i) game.add_affine_values(i, values, remainders);
        if (!remainders.empty()) {
            if (game.players() <= max_enumerated_term_features) {
                values += enumerated_values(game, remainders);
            } else {
                values += sampled_values(game, remainders);
                out.sampled = true;
            }
        }
        for (int p = 0; p < game.players(); ++p)
            out.values(term.features[static_cast<std::size_t>(players.feature[static_cast<std::size_t>(p)])].column) +=
                values(p) / static_cast<double>(rows_);
    }
    return out;
}

}  // namespace korva_free::shapley

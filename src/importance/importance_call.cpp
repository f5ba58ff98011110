/*
 * Runs one importance request from the kind string to the returned outcome. The kind and the
 * working data are checked first; a single predictor is answered with its correlation alone, while
 * several go to the permutation engine or the ghost-variable method. Both routes fill attributes
 * of the outcome and return scores, which then feed the ALE panels, the bar chart, the correlation
 * analysis and finally the ranked table. Errors up to the scores are thrown to the caller, while
 * later ones are stored in the outcome so that the attributes survive.
 */
#include "importance/importance_call.hpp"

#include <ostream>

#include "importance/ale_figure.hpp"
#include "importance/ale_selection.hpp"
#include "importance/correlation_analysis.hpp"
#include "importance/ghost_importance.hpp"
#include "importance/importance_bar_chart.hpp"
#include "importance/importance_scores.hpp"
#include "importance/marginal_importance.hpp"
#include "importance/score_table.hpp"
#include "importance/working_data.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/feature_importance.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/text/text.hpp"
#include "prediction/batch_prediction.hpp"

namespace korva_free::importance {
namespace {

using Predict = std::function<Eigen::VectorXd(const Eigen::MatrixXd&)>;

enum class ImportanceKind { direct, systemic, model_class };

ImportanceKind importance_kind_of(const std::string& kind) {
    if (kind == "direct") return ImportanceKind::direct;
    if (kind == "systemic") return ImportanceKind::systemic;
    if (kind == "model_class") return ImportanceKind::model_class;
    throw ValueError("kind must be one of {'direct', 'systemic', 'model_class'}");
}

void print_header(const std::string& title, std::ostream& out) {
    // Counts code points rather than bytes to fit the underline to the title: "™" takes three
    // bytes in UTF-8 but adds a single "=".
    out << title << '\n' << std::string(text::code_point_count(title), '=') << '\n';
}

std::string display_name(ImportanceKind kind) {
    switch (kind) {
        case ImportanceKind::direct: return "Direct";
        case ImportanceKind::systemic: return "Systemic";
        case ImportanceKind::model_class: return "Model-Class";
    }
    // Reached only by a value outside the enumerators; it keeps every path returning a name.
    return "Model-Class";
}

// A one-predictor model: its correlation with the target, as the table "Correlation".
Table single_feature_table(const KORVAState& state, int rnd, std::ostream& out) {
    const TargetCorrelations correlations = target_correlations(state);
    out << "Only 1 feature present. Reporting " << (correlations.pearson ? "Pearson" : "Kendall")
        << " correlation with response:\n";
    std::vector<double> values;
    for (double r : correlations.r) values.push_back(pyfmt::numpy_round(r, rnd));
    // Labels and values pair up by position. target_correlations has already thrown if the names
    // are absent or differ in number from the columns.
    return Table({Column::real("Correlation", std::move(values))},
                 std::vector<RowLabel>(state.colnamesX->begin(), state.colnamesX->end()));
}

// Two vectors are needed because the ghost method reports shares but ranks the ALE panels by the
// raw IMP; the engine route puts the same vector in both.
struct KindScores {
    Eigen::VectorXd rel_importance;
    Eigen::VectorXd ale_scores;  // what ranks the predictors for the ALE panels
};

// Direct or systemic importance by the engine.
KindScores engine_scores(ImportanceKind kind, const WorkingData& d, const ImportanceOptions& o, const Predict& predict,
                         ImportanceOutcome& outcome, std::ostream& out) {
    // The engine is local to this call, so whatever the model is to keep must be copied into the
    // outcome before returning.
    FeatureImportance fi;
    fi.fit(predict, Table::from_matrix(d.X_, d.colnamesX), d.y_, {.perm_optimal = o.perm_optimal, .prescreen = o.prescreen});
    // Printed before the scores are computed, since the systemic route is also handed the stream
    // and its lines belong under this header.
    print_header("📊 KORVA™ " + display_name(kind) + " Variable Importance", out);
    const Eigen::VectorXd rel = kind == ImportanceKind::direct
                                    ? fi.direct_importance({.metric = o.metric})
                                    : systemic_importance(fi,
                                                          {.metric = o.metric, .corr_quantile = o.corr_quantile,
                                                           .plot_heatmap = o.plot, .filename = o.filename},
                                                          out);
    outcome.importance_local = fi.local_importance_matrix;
    // The engine's colours cover only the features in the mask. Spreading them gives one entry per
    // column, 0 for the unused ones, so that they line up with colnamesX.
    outcome.feature_colors = spread_scores(*fi.colors_toPlot, fi.mask_used_);
    return {rel, rel};
}

KindScores ghost_scores(const KORVAState& state, const WorkingData& d, const ImportanceOptions& o,
                        const Predict& predict, ImportanceOutcome& outcome, std::ostream& out) {
    print_header("📊 KORVA™ Model-Class Variable Importance (Ghost Variable Method)", out);
    // The ghosts are fitted on this filled copy while X_ keeps its missing cells for the model. It
    // is a named variable because GhostInput holds only references, which must stay valid through
    // the call.
    const Eigen::MatrixXd filled = filled_rows(state, d);
    const GhostImportance g = ghost_importance(
        {.X = d.X_, .X_filled = filled, .y = d.y_, .catvar = state.catvar, .show_direction = o.show_direction,
         .predict = predict});
    outcome.feature_colors = g.feature_colors;
    return {g.rel_importance, g.IMP};
}

KindScores kind_scores(ImportanceKind kind, const KORVAState& state, const WorkingData& d, const ImportanceOptions& o,
                       const Predict& predict, ImportanceOutcome& outcome, std::ostream& out) {
    switch (kind) {
        case ImportanceKind::direct:
        case ImportanceKind::systemic: return engine_scores(kind, d, o, predict, outcome, out);
        case ImportanceKind::model_class: return ghost_scores(state, d, o, predict, outcome, out);
    }
    return ghost_scores(state, d, o, predict, outcome, out);
}

// The sections after the scores: ALE panels, bar chart, correlation analysis; then the table.
Table closing_sections(ImportanceKind kind, const KORVAState& state, const WorkingData& d, const ImportanceOptions& o,
                       const Predict& predict, const KindScores& scores, ScoreTable& table, std::ostream& out) {
    const std::string kind_ = display_name(kind);
    const std::size_t p = static_cast<std::size_t>(d.X_.cols());
    const std::vector<Eigen::Index> requested =
        ale_selection(o.ALE_plot, p, scores.ale_scores, kind == ImportanceKind::model_class, out);
    // The training frame is built only when at least one panel was selected.
    if (!requested.empty()) {
        const Table X_train = ale_training_frame(state, d.X_encoded, out);
        plot_ale_figure({.requested_feats = requested, .X_train = X_train, .state = state, .predict = predict,
                         .filename = o.filename, .out = out});
    }
    if (o.plot) plot_importance_bar_chart(table, kind_, p, o.filename, out);
    if (o.corAnalysis) correlation_analysis(state, kind_, scores.rel_importance, o.rnd, out);
    // Ranking comes last, so a signed chart drawn above has already dropped the directions from
    // the table by now.
    return table.ranked(o.rnd);
}

}  // namespace

ImportanceOutcome importance(const KORVASettings& settings, const KORVAState& state, const ImportanceOptions& o,
                             std::ostream& out) {
    // Parsed ahead of working_data so that a bad kind is reported before any error in the data.
    const ImportanceKind kind = importance_kind_of(o.kind);
    const WorkingData d = working_data(state, o);
    ImportanceOutcome outcome;
    // Returns before the kind is used: each valid kind gives the same table here, and both
    // attributes stay unset.
    if (d.X_.cols() == 1) {
        outcome.table = single_feature_table(state, o.rnd, out);
        return outcome;
    }
    if (d.X_.cols() < 1) throw ValueError("No features detected.");
    // Captures settings and state by reference, so this function must not be kept beyond the call.
    const Predict predict = [&settings, &state](const Eigen::MatrixXd& X) {
        return prediction::predict_encoded_rows(settings, state, X);
    };
    out << '\n';
    // Stands outside the try block: a failure here leaves the function as an exception and no
    // outcome is returned.
    const KindScores scores = kind_scores(kind, state, d, o, predict, outcome, out);
    // From here the attributes are set: a failure is handed back with them.
    try {
        // Both scoring routes have assigned feature_colors by this point, so the optional can be
        // dereferenced.
        ScoreTable table(d.colnamesX, scores.rel_importance,
                         o.show_direction ? std::optional(*outcome.feature_colors) : std::nullopt);
        outcome.table = closing_sections(kind, state, d, o, predict, scores, table, out);
    } catch (...) {
        // The caller has to check error, because the table is still the default-constructed one
        // when a closing section has thrown.
        outcome.error = std::current_exception();
    }
    return outcome;
}

}  // namespace korva_free::importance

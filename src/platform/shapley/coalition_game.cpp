/*
 * Computes what coalitions of features are worth by predicting copies of the background in which
 * the members' columns hold the explained row's values. The constructor prepares a block with the
 * non-varying columns already overwritten and predicts the row itself once. After that, worths
 * answers empty and full coalitions from stored numbers and sends the others through
 * predict_batch, then averages each coalition's stretch of predictions. Results keep the order of
 * the request, whatever was batched.
 */
#include "platform/shapley/coalition_game.hpp"

#include <algorithm>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::shapley {

namespace {

// Cells of one prediction batch at most (16 MB of doubles); a batch holds at least one coalition.
constexpr Eigen::Index max_batch_cells = Eigen::Index{1} << 21;

// With no varying features a coalition has no members and passes both this test and is_full;
// worths asks this one first, so the base value wins.
bool is_empty(const Coalition& coalition) {
    return std::none_of(coalition.begin(), coalition.end(), [](bool member) { return member; });
}

bool is_full(const Coalition& coalition) {
    return std::all_of(coalition.begin(), coalition.end(), [](bool member) { return member; });
}

}  // namespace

Eigen::VectorXd predict_checked(const PredictFunction& predict, const Eigen::MatrixXd& rows) {
    Eigen::VectorXd predictions = predict(rows);
    // The averaging in worths reads the predictions through a raw pointer at computed offsets, so
    // a short result has to be stopped here.
    if (predictions.size() != rows.rows())
        throw ValueError("the prediction function returned " + std::to_string(predictions.size()) + " values for " +
                         std::to_string(rows.rows()) + " rows");
    return predictions;
}

double mean_prediction(const Eigen::VectorXd& predictions) { return linalg::numpy_mean(predictions); }

CoalitionGame::CoalitionGame(const PredictFunction& predict, const Eigen::MatrixXd& background, double base_value,
                             const Eigen::VectorXd& row, std::vector<Eigen::Index> varying)
    : predict_(predict), base_block_(background), row_(row), varying_(std::move(varying)), base_value_(base_value) {
    std::vector<bool> is_varying(static_cast<std::size_t>(row.size()), false);
    // Reads the member varying_, because the parameter has been moved from by now.
    for (Eigen::Index j : varying_) is_varying[static_cast<std::size_t>(j)] = true;
    for (Eigen::Index j = 0; j < row.size(); ++j)
        if (!is_varying[static_cast<std::size_t>(j)]) base_block_.col(j).setConstant(row(j));
    full_worth_ = predict_checked(predict_, row_.transpose())(0);
}

Eigen::VectorXd CoalitionGame::worths(const std::vector<Coalition>& coalitions) const {
    const Eigen::Index n_background = base_block_.rows();
    const Eigen::Index cells_per_coalition = std::max<Eigen::Index>(1, base_block_.size());
    // A background of 100 rows and 50 columns has 5000 cells, which allows 2097152 / 5000 = 419
    // coalitions per batch. A block larger than the limit still goes out, one coalition at a time.
    const Eigen::Index per_batch = std::max<Eigen::Index>(1, max_batch_cells / cells_per_coalition);
    Eigen::VectorXd out(static_cast<Eigen::Index>(coalitions.size()));
    std::vector<std::size_t> positions;  // the coalitions that need predictions, in order
    for (std::size_t c = 0; c < coalitions.size(); ++c) {
        // predict_batch indexes the members without a bounds check and depends on this one.
        if (coalitions[c].size() != varying_.size())
            throw ValueError("a coalition has " + std::to_string(coalitions[c].size()) + " members for " +
                             std::to_string(varying_.size()) + " varying features");
        if (is_empty(coalitions[c]))
            out(static_cast<Eigen::Index>(c)) = base_value_;
        else if (is_full(coalitions[c]))
            out(static_cast<Eigen::Index>(c)) = full_worth_;
        else
            positions.push_back(c);
    }
    for (std::size_t start = 0; start < positions.size(); start += static_cast<std::size_t>(per_batch)) {
        const std::size_t stop = std::min(positions.size(), start + static_cast<std::size_t>(per_batch));
        std::vector<const Coalition*> batch;
        for (std::size_t k = start; k < stop; ++k) batch.push_back(&coalitions[positions[k]]);
        const Eigen::VectorXd predictions = predict_batch(batch);
        // Coalition k - start owns n_background consecutive predictions: with 100 background rows,
        // the third in the batch averages entries 200 to 299.
        for (std::size_t k = start; k < stop; ++k)
            out(static_cast<Eigen::Index>(positions[k])) =
                linalg::pairwise_sum(predictions.data() + static_cast<Eigen::Index>(k - start) * n_background,
                                     n_background) / static_cast<double>(n_background);
    }
    return out;
}

Eigen::VectorXd CoalitionGame::predict_batch(const std::vector<const Coalition*>& batch) const {
    const Eigen::Index n_background = base_block_.rows();
    Eigen::MatrixXd rows(static_cast<Eigen::Index>(batch.size()) * n_background, base_block_.cols());
    for (std::size_t k = 0; k < batch.size(); ++k) {
        auto block = rows.middleRows(static_cast<Eigen::Index>(k) * n_background, n_background);
        // Each block starts from the prepared background, so only the members' columns remain to
        // be overwritten.
        block = base_block_;
        for (std::size_t m = 0; m < varying_.size(); ++m)
            if ((*batch[k])[m]) block.col(varying_[m]).setConstant(row_(varying_[m]));
    }
    return predict_checked(predict_, rows);
}

}  // namespace korva_free::shapley

#include "tree/growth.hpp"

#include <ostream>
#include <utility>

#include "tree/leaf_recipe.hpp"
#include "tree/split_search.hpp"

namespace korva_free::tree {

GrownTree build_tree(const GrowthSettings& settings, const SortedIndex& sorted_ix_dict,
                     const Eigen::MatrixXd& dataset, const std::vector<Eigen::Index>& row_indices,
                     const Eigen::MatrixXd& ref_ds, std::ostream& out, bool inCV, int curr_depth, double curr_R2,
                     int node_id) {
    const Eigen::Index num_samples = dataset.rows();
    const int num_features = static_cast<int>(dataset.cols()) - 1;
    const bool attempt = num_samples > settings.min_samples_split && curr_depth < settings.max_depth &&
                         curr_R2 < settings.stoppingR2;
    if (attempt) {
        std::optional<BestSplit> split = best_split(split_settings(settings), sorted_ix_dict, dataset, num_features,
                                                    row_indices, ref_ds, inCV, curr_depth, out);
        if (split && split->SSE_red > 0.0) {
            GrownTree left = build_tree(settings, sorted_ix_dict, std::exchange(split->dataset_left, {}),
                                        std::exchange(split->indices_left, {}), ref_ds, out, inCV, curr_depth + 1,
                                        split->R2_left, node_id + 1);
            GrownTree right = build_tree(settings, sorted_ix_dict, std::exchange(split->dataset_right, {}),
                                         std::exchange(split->indices_right, {}), ref_ds, out, inCV,
                                         curr_depth + 1, split->R2_right, left.next_id);
            auto node = std::make_unique<Node>(Node{.split_type = split->split_type,
                                                    .feature_index = split->feature_index,
                                                    .threshold = split->threshold,
                                                    .left = std::move(left.root),
                                                    .right = std::move(right.root),
                                                    .SSE_red = split->SSE_red,
                                                    .betas = std::move(split->betas),
                                                    .ds = dataset,
                                                    .d = curr_depth,
                                                    .node_id = node_id});
            return {std::move(node), right.next_id};
        }
    }
    return {build_leaf(settings, dataset, row_indices, inCV, curr_depth, node_id, out), node_id + 1};
}

}  // namespace korva_free::tree

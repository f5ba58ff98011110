#include "validation/depth_selection.hpp"

#include "korva_free/errors.hpp"

namespace korva_free::validation {

DepthChoice choose_depth(const KORVASettings&, const KORVAState&, const Eigen::MatrixXd&, const std::vector<double>&) {
    throw NotImplementedError("depth selection by cross-validation is not implemented yet");
}

}  // namespace korva_free::validation

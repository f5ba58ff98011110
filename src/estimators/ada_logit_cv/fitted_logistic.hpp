#pragma once
// AdaLogitCV's fitted learners kept by value: taken from the learning facility's learners after their
// fit, and handed back to them for prediction.
#include "korva_free/ada_logit_cv.hpp"
#include "platform/learn/logistic/logistic.hpp"
#include "platform/learn/logistic/logistic_cv.hpp"

namespace korva_free::estimators {

FittedLogistic fitted_logistic(learn::LogisticRegression&& learner);
FittedLogistic fitted_logistic(learn::LogisticRegressionCV&& learner);

}  // namespace korva_free::estimators

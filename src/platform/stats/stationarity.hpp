#pragma once
// Stationarity tests of a series in row order, with statsmodels 0.13's arithmetic:
// - the augmented Dickey-Fuller test with a constant, its lag chosen by AIC over 0..maxlag
//   (adfuller(x, regression='c', autolag='AIC')), with MacKinnon's approximate p-value;
// - the KPSS test of stationarity around a level with Hobijn et al.'s automatic lag and Bartlett
//   weights (kpss(x, regression='c', nlags='auto')), its p-value interpolated in the table of
//   Kwiatkowski et al. and clamped to [0.01, 0.1]. statsmodels warns when it clamps; no warning is
//   issued here.
#include "platform/stats/descriptive.hpp"

namespace korva_free::stats {

struct AdfResult {
    double statistic;  // t-value of the lagged level
    double pvalue;     // MacKinnon's approximate p-value
    int used_lag;      // lagged differences in the chosen regression
    int nobs;          // observations of that regression
};

// maxlag = min(ceil(12·(n/100)^(1/4)), n/2 - 2). Each lag count is fitted on the sample common to all
// of them and the one with the smallest AIC (the fewest lags among equals) is refitted on its own full
// sample. ValueError "sample size is too short to use selected regression component" when
// maxlag < 0 (n < 4) and "exog contains inf or nans" for a value that is not finite. A constant
// series gives NaN, as statsmodels does.
AdfResult adfuller(const ConstVectorRef& x);

// MacKinnon's (1994, 2010 tables) approximate p-value of a Dickey-Fuller t-value, regression with a
// constant, one series (statsmodels' mackinnonp(tau, 'c', N=1)).
double mackinnon_pvalue(double tau);

struct KpssResult {
    double statistic;
    double pvalue;  // in [0.01, 0.1]
    int lags;       // Bartlett window of the long-run variance
};

// The series less its mean; lags = min(int(1.1447·(s1/s0)^(2/3)·n^(1/3)), n - 1) from the
// autocovariances up to int(n^(2/9)). ValueError "cannot convert float NaN to integer" when that lag
// is not a number (a constant series, a value that is not finite, no values), as in statsmodels;
// RuntimeError "cannot convert float infinity to integer" when it is infinite.
KpssResult kpss(const ConstVectorRef& x);

}  // namespace korva_free::stats

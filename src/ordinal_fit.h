// ordinal_fit: conditional logit (Cox partial likelihood with Breslow ties)
// over risk sets given by row intervals, fitted by damped Newton steps.
#ifndef DYADIX_ORDINAL_FIT_H
#define DYADIX_ORDINAL_FIT_H

#include "dyadix/arma.h"

#include <string>
#include <vector>

#include "newton_fit.h"

// Rows are intervals (start, end] at risk with statistics X; event[i] events
// happen on row i at time end[i]. The risk set of event time t is every row
// with start < t <= end. The result's log-likelihood is the partial one and
// its fitted values are exp(X beta).
Fit_result ordinal_fit(const arma::Mat<double>& X, const arma::Col<double>& start, const arma::Col<double>& end,
                       const arma::Col<double>& event, const std::vector<std::string>& names, double tol, int maxit,
                       bool trace, bool progress);

#endif

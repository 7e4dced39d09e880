// diagnostics: one replay of a model's stream that keeps the risk-set sums of
// each fitted rate model (risk_sums.h) and records them at its event times.
#ifndef DYADIX_DIAGNOSTICS_H
#define DYADIX_DIAGNOSTICS_H

#include <RcppArmadillo.h>

#include <vector>

#include "model_state.h"
#include "risk_sums.h"

// Replays change points 0..start-1 without output (history only), then the
// rest, keeping one set of sums per design; intervals close at `closing`
// (raised to the last change point).
std::vector<Risk_record> replay_risk_sums(Model_state& m, unsigned int start, double closing,
                                          const std::vector<Risk_design>& designs);

// The designs from R: a list of lists (risk "every"/"start"/"end", busy,
// terms (0-based), lo, hi, beta, intercept, sender, receiver, ranks).
std::vector<Risk_design> read_risk_designs(const Rcpp::List& designs);
Rcpp::List risk_records_list(const std::vector<Risk_record>& records, std::size_t n_designs,
                             const std::vector<Risk_design>& designs);

#endif

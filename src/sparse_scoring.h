// sparse_scoring: held-out evaluation on the sparse state of the streaming
// fit, for the models it takes (directed, no actor effects, the terms and
// covariates it reads). The training events are replayed on a sparse network;
// at each distinct test time the covariates in force are measured and the
// risk-set sums of the start (or relational) rate and of the end rate are
// brought up to date, so the log normaliser is read off the sums without
// visiting every dyad, and the highest-scoring dyads are found by a
// best-first search over senders. A scored dyad gets exactly the value the
// score board gives it (baseline, then the terms in column order), so both
// agree on values and on the order of equal scores (ascending dyad row).
#ifndef DYADIX_SPARSE_SCORING_H
#define DYADIX_SPARSE_SCORING_H

#include "dyadix/arma.h"

#include <vector>

#include "evaluation.h"
#include "model_description.h"

namespace evaluation {

// As oos_likelihood() and predictions() after score_model(): the training
// and test events are checked as there (same messages). Returns false,
// leaving `out` alone, when the model or the events need the score board:
// no terms, undirected, actor effects, a term or window the streaming fit cannot read,
// covariate measurements not at ascending times or none in force at the last
// training time, event kinds other than events, ends (durational), cuts and
// expiries of a window, or an interaction that ends without being in
// progress or starts on a busy actor.
bool sparse_oos_likelihood(const Model_spec& spec, arma::Mat<double> train, const arma::Mat<double>& test,
                           const Rates& rates, arma::Col<double>& out);
bool sparse_predictions(const Model_spec& spec, arma::Mat<double> train, const arma::Mat<double>& test,
                        const Rates& rates, unsigned int extra, std::vector<Ranking>& out);
// As held_out() after score_model(), for a reference without terms or actor
// effects (its baselines alone); false as above, or for another reference.
bool sparse_held_out(const Model_spec& spec, arma::Mat<double> train, const arma::Mat<double>& test,
                     const Rates& rates, const Rates& reference, Held_out_scores& out);

}  // namespace evaluation

#endif

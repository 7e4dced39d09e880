// terms_dyadic: participation shifts relative to the last event, inertia and
// reciprocity of the dyad, duration of its ongoing interaction, and the
// intercept and dyadic covariate terms whose columns events never change.
#ifndef DYADIX_TERMS_DYADIC_H
#define DYADIX_TERMS_DYADIC_H

#include "term_engine.h"

arma::Col<unsigned int> stat_psABBA(TERM_PARAMS);
arma::Col<unsigned int> stat_psABBY(TERM_PARAMS);
arma::Col<unsigned int> stat_psABAY(TERM_PARAMS);
arma::Col<unsigned int> stat_psABXA(TERM_PARAMS);
arma::Col<unsigned int> stat_psABXB(TERM_PARAMS);
arma::Col<unsigned int> stat_psABXY(TERM_PARAMS);
arma::Col<unsigned int> stat_number_interaction(TERM_PARAMS);
arma::Col<unsigned int> stat_reciprocity(TERM_PARAMS);
arma::Col<unsigned int> stat_current_interaction(TERM_PARAMS);
arma::Col<unsigned int> stat_intercept(TERM_PARAMS);
arma::Col<unsigned int> stat_dyadic_cov(TERM_PARAMS);

#endif

// terms_closure: shared-partner and triangle terms. For a directed network the
// OSP/ISP/OTP/ITP variants name the kind of shared partner; in an undirected
// network every variant counts common neighbours.
#ifndef DYADIX_TERMS_CLOSURE_H
#define DYADIX_TERMS_CLOSURE_H

#include "term_engine.h"

// Entry points that update one common-partner or triangle column after an event, thin wrappers
// that fix the history, variant and family for a shared routine. They return the touched rows
// sorted and without duplicates, or nothing when an actor is 0 or the event does not move the
// term.
arma::Col<unsigned int> stat_current_common_partner(TERM_PARAMS);
arma::Col<unsigned int> stat_general_common_partner(TERM_PARAMS);
arma::Col<unsigned int> stat_current_common_partner_OSP(TERM_PARAMS);
arma::Col<unsigned int> stat_general_common_partner_OSP(TERM_PARAMS);
arma::Col<unsigned int> stat_current_common_partner_ISP(TERM_PARAMS);
arma::Col<unsigned int> stat_general_common_partner_ISP(TERM_PARAMS);
arma::Col<unsigned int> stat_current_common_partner_OTP(TERM_PARAMS);
arma::Col<unsigned int> stat_general_common_partner_OTP(TERM_PARAMS);
arma::Col<unsigned int> stat_current_common_partner_ITP(TERM_PARAMS);
arma::Col<unsigned int> stat_general_common_partner_ITP(TERM_PARAMS);

// A triangle counts only for a tied pair: a new tie with three shared partners adds three steps to
// its own dyad, and one step to an affected pair only if that pair has interacted.
arma::Col<unsigned int> stat_current_triangle(TERM_PARAMS);
arma::Col<unsigned int> stat_general_triangle(TERM_PARAMS);
arma::Col<unsigned int> stat_current_triangle_OSP(TERM_PARAMS);
arma::Col<unsigned int> stat_general_triangle_OSP(TERM_PARAMS);
arma::Col<unsigned int> stat_current_triangle_ISP(TERM_PARAMS);
arma::Col<unsigned int> stat_general_triangle_ISP(TERM_PARAMS);
arma::Col<unsigned int> stat_current_triangle_OTP(TERM_PARAMS);
arma::Col<unsigned int> stat_general_triangle_OTP(TERM_PARAMS);
arma::Col<unsigned int> stat_current_triangle_ITP(TERM_PARAMS);
arma::Col<unsigned int> stat_general_triangle_ITP(TERM_PARAMS);

#endif

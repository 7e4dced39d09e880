// terms_degree: degree and count terms of the sender, the receiver, their sum
// and their absolute difference, on ongoing interactions (current_) or on all
// past events or a time window (general_).
#ifndef DYADIX_TERMS_DEGREE_H
#define DYADIX_TERMS_DEGREE_H

#include "term_engine.h"

// Entry points that apply one event's step to a degree or count column and return the rows
// concerned; an actor of 0 or a zero step gives no rows. In a directed network an out-quantity
// moves the sender and an in-quantity the receiver, while the last part of the name picks the
// dyads holding that actor first or second.
arma::Col<unsigned int> stat_current_degree_out_sender(TERM_PARAMS);
arma::Col<unsigned int> stat_current_degree_out_receiver(TERM_PARAMS);
arma::Col<unsigned int> stat_current_degree_in_sender(TERM_PARAMS);
arma::Col<unsigned int> stat_current_degree_in_receiver(TERM_PARAMS);
arma::Col<unsigned int> stat_current_count_out_sender(TERM_PARAMS);
arma::Col<unsigned int> stat_current_count_out_receiver(TERM_PARAMS);
arma::Col<unsigned int> stat_current_count_in_sender(TERM_PARAMS);
arma::Col<unsigned int> stat_current_count_in_receiver(TERM_PARAMS);
arma::Col<unsigned int> stat_general_degree_out_sender(TERM_PARAMS);
arma::Col<unsigned int> stat_general_degree_out_receiver(TERM_PARAMS);
arma::Col<unsigned int> stat_general_degree_in_sender(TERM_PARAMS);
arma::Col<unsigned int> stat_general_degree_in_receiver(TERM_PARAMS);
arma::Col<unsigned int> stat_general_count_out_sender(TERM_PARAMS);
arma::Col<unsigned int> stat_general_count_out_receiver(TERM_PARAMS);
arma::Col<unsigned int> stat_general_count_in_sender(TERM_PARAMS);
arma::Col<unsigned int> stat_general_count_in_receiver(TERM_PARAMS);

// The event's own dyad holds both actors, so a step of 1 raises its sum by 2 and that of a dyad
// with one of them by 1.
arma::Col<unsigned int> stat_current_degree_sum(TERM_PARAMS);
arma::Col<unsigned int> stat_current_count_sum(TERM_PARAMS);
arma::Col<unsigned int> stat_general_degree_sum(TERM_PARAMS);
arma::Col<unsigned int> stat_general_count_sum(TERM_PARAMS);

// The event's own dyad gets no update but is still among the returned rows.
arma::Col<unsigned int> stat_current_degree_absdiff(TERM_PARAMS);
arma::Col<unsigned int> stat_current_count_absdiff(TERM_PARAMS);
arma::Col<unsigned int> stat_general_degree_absdiff(TERM_PARAMS);
arma::Col<unsigned int> stat_general_count_absdiff(TERM_PARAMS);

#endif

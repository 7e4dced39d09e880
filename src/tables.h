// tables: assembly of change-point snapshots into the interval table, and
// positions of the largest scores.
#ifndef DYADIX_TABLES_H
#define DYADIX_TABLES_H

#include <RcppArmadillo.h>

// Stacks the snapshot matrices (time, key, status, event flag, payload...) and
// returns one row per interval of a key: end, start, key, status, event flag of
// the next row of that key, payload; ordered by key then time, zero-length
// intervals dropped. Rows of one key with equal times keep list order.
arma::Mat<double> do_call_full_cpp(Rcpp::List snapshots, double closing_time);

// 0-based positions of the k largest values, descending, ties by position.
arma::Col<unsigned int> topk_indices(const arma::Col<double>& values, unsigned int k);

// Same selection with a k-element min-heap: O(n log k), for k << n.
arma::Col<unsigned int> topk_heap(const arma::Col<double>& values, unsigned int k);

#endif

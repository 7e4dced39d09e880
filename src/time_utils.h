// time_utils: integrals of step functions, per-slice exposure aggregation and
// the elementary segments covered by each pair's intervals.
#ifndef DYADIX_TIME_UTILS_H
#define DYADIX_TIME_UTILS_H

#include "dyadix/arma.h"

#include <vector>

// Integral of the step function (boundaries b, values v) from t_from in piece
// piece_from to t_to in piece piece_to (1-based piece numbers, truncated).
double integrate_step_function(const arma::Col<double>& b, const arma::Col<double>& v, double t_from,
                               double t_to, double piece_from, double piece_to);

// integrate_step_function for every row; polls for user interrupts.
arma::Col<double> get_time_offset(const arma::Col<double>& piece_from, const arma::Col<double>& piece_to,
                                  const arma::Col<double>& t_from, const arma::Col<double>& t_to,
                                  const arma::Col<double>& v, const arma::Col<double>& b);

// Per time slice: slice number, summed counts and summed weighted exposure.
arma::Mat<double> get_data_time_alt(const arma::Col<double>& slice_from, const arma::Col<double>& slice_to,
                                    const arma::Col<double>& t_from, const arma::Col<double>& t_to,
                                    const arma::Col<double>& weight, const arma::Col<double>& count, int n_slices,
                                    const arma::Col<double>& e, bool include_first);

// The segments between the consecutive start/end points of each pair's
// covered time, pairs ascending: one entry per segment in each column.
struct Union_segments {
  std::vector<int> pair_id;
  std::vector<double> grid_start, grid_end;
};
Union_segments get_union_bounds(const arma::Col<int>& pair_id, const arma::Col<double>& start,
                                const arma::Col<double>& end);

#endif

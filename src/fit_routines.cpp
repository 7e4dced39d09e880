// fit_routines: argument reading, engine call and result conversion of the
// estimation, time and table routines.
#include "fit_routines.h"

#include <cmath>
#include <string>
#include <vector>

#include "core_update.h"
#include "degree_estimates.h"
#include "estimation.h"
#include "ordinal_fit.h"
#include "poisson_fit.h"
#include "r_convert.h"
#include "sufficient_stats.h"
#include "tables.h"
#include "time_utils.h"

using Rcpp::Named;
using Rcpp::traits::input_parameter;
using Rcpp::wrap;

namespace {

// A plain numeric vector (no dim attribute), where wrap would make a column matrix.
Rcpp::NumericVector numbers(const arma::Col<double>& x) { return Rcpp::NumericVector(x.begin(), x.end()); }

// Actor effects or their standard errors by actor code; NULL without that
// effect. Standard errors that do not exist (NaN) become NA.
Rcpp::RObject by_actor(const std::vector<double>& values, bool standard_errors) {
  // An effect that is not in the model arrives as an empty vector. The NULL still takes a place in
  // the list, so the names in fit_list() stay aligned.
  if (values.empty()) return R_NilValue;
  Rcpp::NumericVector out(values.begin(), values.end());
  // Works on the R copy, so the fit's own values stay as they are. Effects come with false, so a
  // NaN among them would reach R as NaN and not as NA.
  if (standard_errors)
    for (double& v : out)
      if (std::isnan(v)) v = NA_REAL;
  return out;
}

// The list of a Newton fit; the Poisson fit adds its actor effects after vcov
// and rate_loglik after loglik.
Rcpp::List fit_list(const Fit_result& fit, const Poisson_fit_result* poisson) {
  // names and out are filled side by side and joined by position at the end, so a push to one
  // needs a push to the other at the same point. An ordinal fit gives 8 entries; a Poisson fit
  // gives 13, with four for the actors and one for rate_loglik.
  std::vector<std::string> names{"coefficients", "vcov"};
  Rcpp::List out;
  out.push_back(numbers(fit.coefficients));
  out.push_back(wrap(fit.vcov));
  if (poisson != nullptr) {
    // The four names follow the order of the four pushes below; swapping two pushes would mislabel
    // the values without an error.
    names.insert(names.end(), {"sender_effects", "receiver_effects", "sender_se", "receiver_se"});
    out.push_back(by_actor(poisson->sender_effects, false));
    out.push_back(by_actor(poisson->receiver_effects, false));
    out.push_back(by_actor(poisson->sender_se, true));
    out.push_back(by_actor(poisson->receiver_se, true));
  }
  names.push_back("loglik");
  out.push_back(wrap(fit.loglik));
  if (poisson != nullptr) {
    names.push_back("rate_loglik");
    out.push_back(wrap(poisson->rate_loglik));
  }
  names.insert(names.end(), {"next_step", "iterations", "converged", "stalled", "fitted"});
  out.push_back(wrap(fit.next_step));
  out.push_back(wrap(fit.iterations));
  out.push_back(wrap(fit.converged));
  out.push_back(wrap(fit.stalled));
  out.push_back(numbers(fit.fitted));
  // Set once the list has its final length, since the names are matched to the entries by
  // position.
  out.names() = wrap(names);
  return out;
}

// A template because callers hold n_nodes as int or as unsigned int, and std::to_string() then
// picks the matching overload without a change of sign. For 5 nodes the text is "The degree
// vectors for n_nodes = 5".
template <typename Count>
std::string degree_size(Count n_nodes) {
  return "The degree vectors for n_nodes = " + std::to_string(n_nodes);
}

}  // namespace

namespace fit_routines {

// The leading :: in the call is needed here and in the routines below. Without it the name would
// resolve to this wrapper, which takes R objects, and not to the engine function of the same name.
RObject topk_indices(SEXP valuesSEXP, SEXP kSEXP) {
  input_parameter<const arma::Col<double>&>::type values(valuesSEXP);
  const unsigned int k = arguments::as_uint(kSEXP, "k");
  return wrap(::topk_indices(values, k));
}

RObject do_call_full_cpp(SEXP snapshotsSEXP, SEXP closingSEXP) {
  const Rcpp::List snapshots(snapshotsSEXP);
  const double closing = arguments::as_double(closingSEXP, "closing_time");
  // The matrices as R holds them (a double matrix is not copied), viewed by the engine.
  std::vector<Rcpp::NumericMatrix> held;
  // Keeps the R matrices alive while the views below use their memory. An item that had to be
  // converted to double has no other owner, so held must outlive parts and the engine call.
  held.reserve(snapshots.size());
  for (R_xlen_t i = 0; i < snapshots.size(); ++i) {
    SEXP item = snapshots[i];
    // NULL snapshots are left out and later ones move up: list(a, NULL, b) gives the engine two
    // matrices, a and b, with no sign of the gap.
    if (!Rf_isNull(item)) held.emplace_back(item);
  }
  std::vector<arma::Mat<double>> parts;
  // Reserved so that adding a view does not relocate the earlier ones. Views work because R and
  // Armadillo both store matrices by column; in the constructor false means no copy, and true ties
  // the matrix to the borrowed memory and its size.
  parts.reserve(held.size());
  for (Rcpp::NumericMatrix& m : held)
    parts.emplace_back(m.begin(), static_cast<arma::uword>(m.nrow()), static_cast<arma::uword>(m.ncol()), false,
                       true);
  return wrap(::do_call_full_cpp(parts, closing));
}

// Seven of the nine arguments are double vectors, so a swapped pair would still compile. The order
// in the engine call has to be checked by eye when an argument is added or moved.
RObject get_data_time_alt(SEXP slice_fromSEXP, SEXP slice_toSEXP, SEXP t_fromSEXP, SEXP t_toSEXP, SEXP weightSEXP,
                          SEXP countSEXP, SEXP n_slicesSEXP, SEXP eSEXP, SEXP include_firstSEXP) {
  input_parameter<const arma::Col<double>&>::type slice_from(slice_fromSEXP);
  input_parameter<const arma::Col<double>&>::type slice_to(slice_toSEXP);
  input_parameter<const arma::Col<double>&>::type t_from(t_fromSEXP);
  input_parameter<const arma::Col<double>&>::type t_to(t_toSEXP);
  input_parameter<const arma::Col<double>&>::type weight(weightSEXP);
  input_parameter<const arma::Col<double>&>::type count(countSEXP);
  const int n_slices = arguments::as_int(n_slicesSEXP, "n_slices");
  input_parameter<const arma::Col<double>&>::type e(eSEXP);
  const bool include_first = arguments::as_bool(include_firstSEXP, "include_first");
  // The label carries the requested size, as in "The slice table for n_slices = 12". wrap() runs
  // after allocating() has returned, so the engine's work is inside it and the conversion to R is
  // not.
  return wrap(arguments::allocating("The slice table for n_slices = " + std::to_string(n_slices), [&] {
    return ::get_data_time_alt(slice_from, slice_to, t_from, t_to, weight, count, n_slices, e, include_first);
  }));
}

// b comes before v here, while get_time_offset() takes v before b, and its piece bounds before its
// time bounds. The types agree within each group, so the compiler does not catch a mix-up.
RObject integrate_step_function(SEXP bSEXP, SEXP vSEXP, SEXP t_fromSEXP, SEXP t_toSEXP, SEXP piece_fromSEXP,
                                SEXP piece_toSEXP) {
  input_parameter<const arma::Col<double>&>::type b(bSEXP);
  input_parameter<const arma::Col<double>&>::type v(vSEXP);
  const double t_from = arguments::as_double(t_fromSEXP, "t_from");
  const double t_to = arguments::as_double(t_toSEXP, "t_to");
  const double piece_from = arguments::as_double(piece_fromSEXP, "piece_from");
  const double piece_to = arguments::as_double(piece_toSEXP, "piece_to");
  return wrap(::integrate_step_function(b, v, t_from, t_to, piece_from, piece_to));
}

// The bounds are vectors here, where integrate_step_function() reads single numbers under the same
// names.
RObject get_time_offset(SEXP piece_fromSEXP, SEXP piece_toSEXP, SEXP t_fromSEXP, SEXP t_toSEXP, SEXP vSEXP,
                        SEXP bSEXP) {
  input_parameter<const arma::Col<double>&>::type piece_from(piece_fromSEXP);
  input_parameter<const arma::Col<double>&>::type piece_to(piece_toSEXP);
  input_parameter<const arma::Col<double>&>::type t_from(t_fromSEXP);
  input_parameter<const arma::Col<double>&>::type t_to(t_toSEXP);
  input_parameter<const arma::Col<double>&>::type v(vSEXP);
  input_parameter<const arma::Col<double>&>::type b(bSEXP);
  return wrap(::get_time_offset(piece_from, piece_to, t_from, t_to, v, b));
}

RObject get_union_bounds(SEXP pair_idSEXP, SEXP startSEXP, SEXP endSEXP) {
  input_parameter<const arma::Col<int>&>::type pair_id(pair_idSEXP);
  input_parameter<const arma::Col<double>&>::type start(startSEXP);
  input_parameter<const arma::Col<double>&>::type end(endSEXP);
  const Union_segments s = ::get_union_bounds(pair_id, start, end);
  // The three columns come from one struct and form the rows of the data frame together, so they
  // need equal lengths. stringsAsFactors is a setting for building the frame, not a fourth column.
  return Rcpp::DataFrame::create(Named("pair_id") = wrap(s.pair_id), Named("grid_start") = wrap(s.grid_start),
                                 Named("grid_end") = wrap(s.grid_end), Named("stringsAsFactors") = false);
}

// is_event and block are read as integer vectors, so a logical is_event arrives as 0 and 1.
RObject calc_llh_scaled(SEXP hazardSEXP, SEXP rateSEXP, SEXP is_eventSEXP, SEXP blockSEXP) {
  input_parameter<const arma::Col<double>&>::type hazard(hazardSEXP);
  input_parameter<const arma::Col<double>&>::type rate(rateSEXP);
  input_parameter<const arma::Col<int>&>::type is_event(is_eventSEXP);
  input_parameter<const arma::Col<int>&>::type block(blockSEXP);
  return wrap(::calc_llh_scaled(hazard, rate, is_event, block));
}

// Takes lambda where eval_llh_pois_log() takes eta. Both are plain double vectors, so handing one
// to the wrong routine passes the type checks and shows up just as a different number.
RObject eval_llh_pois(SEXP ySEXP, SEXP lambdaSEXP, SEXP weightsSEXP) {
  input_parameter<const arma::Col<double>&>::type y(ySEXP);
  input_parameter<const arma::Col<double>&>::type lambda(lambdaSEXP);
  input_parameter<const arma::Col<double>&>::type weights(weightsSEXP);
  return wrap(::eval_llh_pois(y, lambda, weights));
}

RObject eval_llh_pois_log(SEXP ySEXP, SEXP etaSEXP, SEXP weightsSEXP) {
  input_parameter<const arma::Col<double>&>::type y(ySEXP);
  input_parameter<const arma::Col<double>&>::type eta(etaSEXP);
  input_parameter<const arma::Col<double>&>::type weights(weightsSEXP);
  return wrap(::eval_llh_pois_log(y, eta, weights));
}

RObject gd_step_halfing(SEXP XSEXP, SEXP ySEXP, SEXP betaSEXP, SEXP offsetSEXP, SEXP cSEXP) {
  input_parameter<const arma::Mat<double>&>::type X(XSEXP);
  input_parameter<const arma::Col<double>&>::type y(ySEXP);
  input_parameter<const arma::Col<double>&>::type beta(betaSEXP);
  input_parameter<const arma::Col<double>&>::type offset(offsetSEXP);
  const double c = arguments::as_double(cSEXP, "c");
  return wrap(::gd_step_halfing(X, y, beta, offset, c));
}

// The last four engine arguments are numbers that C++ converts into one another, int and double
// included, so a wrong order would compile without an error.
RObject gd_estimation(SEXP XSEXP, SEXP ySEXP, SEXP betaSEXP, SEXP offsetSEXP, SEXP max_iterSEXP,
                      SEXP step_sizeSEXP, SEXP tolSEXP, SEXP cSEXP) {
  input_parameter<const arma::Mat<double>&>::type X(XSEXP);
  input_parameter<const arma::Col<double>&>::type y(ySEXP);
  input_parameter<const arma::Col<double>&>::type beta(betaSEXP);
  input_parameter<const arma::Col<double>&>::type offset(offsetSEXP);
  const int max_iter = arguments::as_int(max_iterSEXP, "max_iter");
  const double step_size = arguments::as_double(step_sizeSEXP, "step_size");
  const double tol = arguments::as_double(tolSEXP, "tol");
  const double c = arguments::as_double(cSEXP, "c");
  // Kept in a local because three of its parts go into the list. Callers in R find them by name,
  // so renaming an entry changes the interface.
  const Gradient_path path = ::gd_estimation(X, y, beta, offset, max_iter, step_size, tol, c);
  return Rcpp::List::create(Named("coef") = path.coef, Named("llh") = wrap(path.llh),
                            Named("coef_hist") = path.coef_hist);
}

RObject update_core_cpp(SEXP XSEXP, SEXP ySEXP, SEXP muSEXP, SEXP betaSEXP, SEXP idxSEXP, SEXP offsetSEXP,
                        SEXP weightsSEXP) {
  input_parameter<const arma::Mat<double>&>::type X(XSEXP);
  input_parameter<const arma::Col<double>&>::type y(ySEXP);
  input_parameter<const arma::Col<double>&>::type mu(muSEXP);
  // Read as a value, unlike the const references around it, so the engine gets a vector of its own
  // to work on and R's beta does not serve as working storage.
  input_parameter<arma::Col<double>>::type beta(betaSEXP);
  // R has no unsigned integer type, so idx goes through a reader of its own instead of
  // input_parameter.
  const arma::Col<unsigned int> idx = arguments::as_uvec(idxSEXP, "idx");
  input_parameter<const arma::Col<double>&>::type offset(offsetSEXP);
  input_parameter<const arma::Col<double>&>::type weights(weightsSEXP);
  return wrap(::update_core_cpp(X, y, mu, beta, idx, offset, weights));
}

RObject get_A_B_C_D_E_F_exact(SEXP from_vSEXP, SEXP to_vSEXP, SEXP weightsSEXP, SEXP covariatesSEXP,
                              SEXP time_slicesSEXP, SEXP n_slicesSEXP, SEXP n_nodesSEXP, SEXP directedSEXP,
                              SEXP all_slicesSEXP) {
  input_parameter<const arma::Col<double>&>::type from_v(from_vSEXP);
  input_parameter<const arma::Col<double>&>::type to_v(to_vSEXP);
  input_parameter<const arma::Col<double>&>::type weights(weightsSEXP);
  input_parameter<const arma::Mat<double>&>::type covariates(covariatesSEXP);
  input_parameter<const arma::Col<double>&>::type time_slices(time_slicesSEXP);
  const unsigned int n_slices = arguments::as_uint(n_slicesSEXP, "n_slices");
  const unsigned int n_nodes = arguments::as_uint(n_nodesSEXP, "n_nodes");
  const bool directed = arguments::as_bool(directedSEXP, "directed");
  const bool all_slices = arguments::as_bool(all_slicesSEXP, "all_slices");
  // The list is built inside the lambda, so the conversion of the six matrices to R also runs
  // within allocating(), unlike in the routines that call wrap() around it. The stated RObject
  // return type lets the list leave the lambda as the type this routine returns.
  return arguments::allocating(
      "The cross-products for n_nodes = " + std::to_string(n_nodes) + " and n_slices = " + std::to_string(n_slices),
      [&]() -> RObject {
        const Slice_cross_products s = ::get_A_B_C_D_E_F_exact(from_v, to_v, weights, covariates, time_slices,
                                                                 n_slices, n_nodes, directed, all_slices);
        return Rcpp::List::create(Named("A_mat") = s.A_mat, Named("B_mat") = s.B_mat, Named("C_mat") = s.C_mat,
                                  Named("D_mat") = s.D_mat, Named("E_mat") = s.E_mat, Named("F_mat") = s.F_mat);
      });
}

RObject get_A_B_C_exact(SEXP dataSEXP, SEXP n_nodesSEXP, SEXP directedSEXP) {
  input_parameter<const arma::Mat<double>&>::type data(dataSEXP);
  // Signed here, but unsigned in get_A_B_C_D_E_F_exact(). The reader should match the type the
  // engine takes, since an implicit conversion could turn a negative number into a huge count.
  const int n_nodes = arguments::as_int(n_nodesSEXP, "n_nodes");
  const bool directed = arguments::as_bool(directedSEXP, "directed");
  return arguments::allocating("The cross-products for n_nodes = " + std::to_string(n_nodes), [&]() -> RObject {
    const Actor_cross_products s = ::get_A_B_C_exact(data, n_nodes, directed);
    return Rcpp::List::create(Named("A") = s.A, Named("B") = s.B, Named("C") = s.C);
  });
}

RObject get_data_degree(SEXP fromSEXP, SEXP toSEXP, SEXP ySEXP, SEXP bSEXP, SEXP n_nodesSEXP, SEXP directedSEXP) {
  input_parameter<const arma::Col<double>&>::type from(fromSEXP);
  input_parameter<const arma::Col<double>&>::type to(toSEXP);
  input_parameter<const arma::Col<double>&>::type y(ySEXP);
  input_parameter<const arma::Col<double>&>::type b(bSEXP);
  const int n_nodes = arguments::as_int(n_nodesSEXP, "n_nodes");
  const bool directed = arguments::as_bool(directedSEXP, "directed");
  // The lambda captures the arguments by reference, which works because allocating() hands back
  // its result while they are still in scope.
  return wrap(arguments::allocating("The dyad table for n_nodes = " + std::to_string(n_nodes),
                                    [&] { return ::get_data_degree(from, to, y, b, n_nodes, directed); }));
}

RObject update_degree_fast(SEXP from_vSEXP, SEXP to_vSEXP, SEXP event_vSEXP, SEXP prediction_vSEXP,
                           SEXP weightsSEXP, SEXP est_degreeSEXP, SEXP n_nodesSEXP, SEXP directedSEXP,
                           SEXP sender_sideSEXP) {
  input_parameter<const arma::Col<double>&>::type from_v(from_vSEXP);
  input_parameter<const arma::Col<double>&>::type to_v(to_vSEXP);
  input_parameter<const arma::Col<double>&>::type event_v(event_vSEXP);
  input_parameter<const arma::Col<double>&>::type prediction_v(prediction_vSEXP);
  input_parameter<const arma::Col<double>&>::type weights(weightsSEXP);
  // Read as a value, so the updated estimates reach R through the returned list and not through
  // the vector that was passed in.
  input_parameter<arma::Col<double>>::type est_degree(est_degreeSEXP);
  const unsigned int n_nodes = arguments::as_uint(n_nodesSEXP, "n_nodes");
  const bool directed = arguments::as_bool(directedSEXP, "directed");
  const bool sender_side = arguments::as_bool(sender_sideSEXP, "sender_side");
  return arguments::allocating(degree_size(n_nodes), [&]() -> RObject {
    // The result is a list with one named entry, whereas update_degree() and
    // update_degree_directed() return what the engine gives without such a list around it. Callers
    // in R have to unpack the two kinds differently.
    return Rcpp::List::create(Named("est_degree") = ::update_degree_fast(from_v, to_v, event_v, prediction_v,
                                                                         weights, est_degree, n_nodes, directed,
                                                                         sender_side));
  });
}

RObject update_degree_directed(SEXP dataSEXP, SEXP out_estSEXP, SEXP in_estSEXP, SEXP n_nodesSEXP) {
  input_parameter<const arma::Mat<double>&>::type data(dataSEXP);
  // Both estimates are const inputs, so the update comes back through the return value.
  input_parameter<const arma::Col<double>&>::type out_est(out_estSEXP);
  input_parameter<const arma::Col<double>&>::type in_est(in_estSEXP);
  const int n_nodes = arguments::as_int(n_nodesSEXP, "n_nodes");
  return wrap(arguments::allocating(degree_size(n_nodes),
                                    [&] { return ::update_degree_directed(data, out_est, in_est, n_nodes); }));
}

RObject update_degree(SEXP dataSEXP, SEXP est_degreeSEXP, SEXP n_nodesSEXP, SEXP directedSEXP) {
  input_parameter<const arma::Mat<double>&>::type data(dataSEXP);
  // Bound as a mutable reference, unlike in update_degree_fast(). For a double vector
  // RcppArmadillo lets such a reference view R's own memory, so a write by the engine would show
  // in the caller's vector.
  input_parameter<arma::Col<double>&>::type est_degree(est_degreeSEXP);
  const int n_nodes = arguments::as_int(n_nodesSEXP, "n_nodes");
  const bool directed = arguments::as_bool(directedSEXP, "directed");
  return wrap(arguments::allocating(degree_size(n_nodes),
                                    [&] { return ::update_degree(data, est_degree, n_nodes, directed); }));
}

RObject poisson_fit(SEXP XSEXP, SEXP ySEXP, SEXP exposureSEXP, SEXP senderSEXP, SEXP receiverSEXP,
                    SEXP n_sendersSEXP, SEXP n_receiversSEXP, SEXP namesSEXP, SEXP tolSEXP, SEXP maxitSEXP,
                    SEXP traceSEXP, SEXP progressSEXP) {
  input_parameter<const arma::Mat<double>&>::type X(XSEXP);
  input_parameter<const arma::Col<double>&>::type y(ySEXP);
  input_parameter<const arma::Col<double>&>::type exposure(exposureSEXP);
  input_parameter<const arma::Col<int>&>::type sender(senderSEXP);
  input_parameter<const arma::Col<int>&>::type receiver(receiverSEXP);
  // The numbers of senders and receivers are arguments of their own; this routine does not derive
  // them from the codes in sender and receiver.
  const int n_senders = arguments::as_int(n_sendersSEXP, "n_senders");
  const int n_receivers = arguments::as_int(n_receiversSEXP, "n_receivers");
  input_parameter<std::vector<std::string>>::type names(namesSEXP);
  const double tol = arguments::as_double(tolSEXP, "tol");
  const int maxit = arguments::as_int(maxitSEXP, "maxit");
  const bool trace = arguments::as_bool(traceSEXP, "trace");
  const bool progress = arguments::as_bool(progressSEXP, "progress");
  const Poisson_fit_result fit = ::poisson_fit(X, y, exposure, sender, receiver, n_senders, n_receivers, names, tol,
                                               maxit, trace, progress);
  // The fit is passed twice: by reference for the part both models share, and by pointer for the
  // actor effects and rate_loglik. The non-null pointer selects the longer list.
  return fit_list(fit, &fit);
}

RObject ordinal_fit(SEXP XSEXP, SEXP startSEXP, SEXP endSEXP, SEXP eventSEXP, SEXP namesSEXP, SEXP tolSEXP,
                    SEXP maxitSEXP, SEXP traceSEXP, SEXP progressSEXP) {
  input_parameter<const arma::Mat<double>&>::type X(XSEXP);
  input_parameter<const arma::Col<double>&>::type start(startSEXP);
  input_parameter<const arma::Col<double>&>::type end(endSEXP);
  input_parameter<const arma::Col<double>&>::type event(eventSEXP);
  input_parameter<std::vector<std::string>>::type names(namesSEXP);
  const double tol = arguments::as_double(tolSEXP, "tol");
  const int maxit = arguments::as_int(maxitSEXP, "maxit");
  const bool trace = arguments::as_bool(traceSEXP, "trace");
  const bool progress = arguments::as_bool(progressSEXP, "progress");
  // The null pointer leaves out the actor effects and rate_loglik, so R sees no such names instead
  // of NULL entries. The temporary fit lives until fit_list() returns, and by then its values are
  // in R objects.
  return fit_list(::ordinal_fit(X, start, end, event, names, tol, maxit, trace, progress), nullptr);
}

}  // namespace fit_routines

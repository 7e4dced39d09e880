// ordinal_fit: Breslow partial likelihood without expanding the risk sets.
// Row i belongs to the risk sets of the event times k in [lo_i, hi_i], so the
// sums over risk sets are difference arrays over the sorted event times, and
// the information is a weighted cross-product of X (row weight: w_i times the
// sum of d_k / S0_k over its event times) minus the outer products of the
// risk-set means.
#include "ordinal_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core_update.h"
#include "estimation.h"
#include "newton_fit.h"
#include "r_bridge.h"

namespace {

struct Ordinal_model {
  const arma::Mat<double>& X;
  const arma::Col<double>& event;
  const std::vector<std::string>& names;
  arma::uword n, p, K = 0;
  std::vector<unsigned> lo, hi;  // event-time range of each row; lo > hi: never at risk
  arma::Col<double> d;            // events per event time
  arma::Col<double> eta, theta, score;
  arma::uvec cols;
  arma::Mat<double> R;
  arma::Col<double> raw_diagonal;  // weighted sums of squares of X's columns, for the error message

  Ordinal_model(const arma::Mat<double>& X_, const arma::Col<double>& event_, const std::vector<std::string>& names_)
      : X(X_), event(event_), names(names_), n(X_.n_rows), p(X_.n_cols) {
    if (p) cols = arma::regspace<arma::uvec>(0, p - 1);
  }

  bool at_risk(arma::uword i) const { return lo[i] <= hi[i]; }

  // Weights exp(e - shift) of the rows at risk (0 elsewhere) and S0 per event
  // time; shift is the largest linear predictor at risk, against overflow.
  void risk_sums(const arma::Col<double>& e, arma::Col<double>& w, arma::Col<double>& s0, double& shift) const {
    shift = -std::numeric_limits<double>::infinity();
    for (arma::uword i = 0; i < n; ++i)
      if (at_risk(i) && e[i] > shift) shift = e[i];
    w.zeros(n);
    arma::Col<double> diff(K + 1, arma::fill::zeros);
    for (arma::uword i = 0; i < n; ++i) {
      if (!at_risk(i)) continue;
      w[i] = std::exp(e[i] - shift);
      diff[lo[i]] += w[i];
      diff[hi[i] + 1] -= w[i];
    }
    s0 = arma::cumsum(diff.head(K));
  }

  double loglik(const arma::Col<double>& e) const {
    arma::Col<double> w, s0;
    double shift;
    risk_sums(e, w, s0, shift);
    if (!std::isfinite(shift)) return std::numeric_limits<double>::quiet_NaN();
    double llh = 0.0;
    for (arma::uword i = 0; i < n; ++i)
      if (event[i] > 0) llh += event[i] * e[i];
    for (arma::uword k = 0; k < K; ++k) llh -= d[k] * (std::log(std::max(s0[k], 1e-300)) + shift);
    return llh;
  }

  // Score and factored information at eta; the position of a parameter that
  // the others determine there, or -1.
  long information() {
    arma::Col<double> w, s0;
    double shift;
    risk_sums(eta, w, s0, shift);
    // Row weight v_i = w_i * sum over its event times of d_k / S0_k.
    arma::Col<double> cum(K + 1);
    cum[0] = 0.0;
    for (arma::uword k = 0; k < K; ++k) cum[k + 1] = cum[k] + d[k] / std::max(s0[k], 1e-300);
    arma::Col<double> v(n, arma::fill::zeros), r(n);
    for (arma::uword i = 0; i < n; ++i) {
      if (at_risk(i)) v[i] = w[i] * (cum[hi[i] + 1] - cum[lo[i]]);
      r[i] = event[i] - v[i];
    }
    arma::Mat<double> H;
    core_information(X, cols, v, r, H, score);
    // Risk-set means S1_k / S0_k by difference arrays, one column at a time.
    arma::Mat<double> means(K + 1, p, arma::fill::zeros);
    for (arma::uword j = 0; j < p; ++j) {
      double* m = means.colptr(j);
      const double* x = X.colptr(j);
      for (arma::uword i = 0; i < n; ++i) {
        if (!at_risk(i)) continue;
        m[lo[i]] += w[i] * x[i];
        m[hi[i] + 1] -= w[i] * x[i];
      }
      double running = 0.0;
      for (arma::uword k = 0; k < K; ++k) {
        running += m[k];
        m[k] = running / std::max(s0[k], 1e-300);
      }
    }
    means.shed_row(K);
    raw_diagonal = H.diag();
    H -= means.t() * (means.each_col() % d);
    return factor_information(H, R);
  }

  [[noreturn]] void fail_unidentified(long bad) const {
    fail_unidentified_column(names[bad], raw_diagonal[bad],
                             "the other columns within the risk sets (constant columns such as an intercept "
                             "cancel from the ordinal likelihood)");
  }

  arma::Col<double> direction() const { return solve_factored(R, score); }
  double score_dot(const arma::Col<double>& dir) const { return arma::dot(score, dir); }
  arma::Col<double> eta_change(const arma::Col<double>& dir) const { return X * dir; }
  void advance(const arma::Col<double>& dir, double t) { theta += t * dir; }
};

}  // namespace

Fit_result ordinal_fit(const arma::Mat<double>& X, const arma::Col<double>& start, const arma::Col<double>& end,
                       const arma::Col<double>& event, const std::vector<std::string>& names, double tol, int maxit,
                       bool trace, bool progress) {
  const std::string routine = "ordinal_fit";
  const arma::uword n = X.n_rows, p = X.n_cols;
  require_length(routine, "start", start.n_elem, n, "one per row of X");
  require_length(routine, "end", end.n_elem, n, "one per row of X");
  require_length(routine, "event", event.n_elem, n, "one per row of X");
  require_length(routine, "names", names.size(), p, "one per column of X");
  if (p == 0) bridge::fail("X: the ordinal likelihood needs at least one column");

  // Sorted distinct event times and the events at each.
  std::vector<double> times;
  for (arma::uword i = 0; i < n; ++i) {
    if (!(event[i] >= 0)) bridge::fail("event: row " + std::to_string(i + 1) + " is not a count >= 0");
    if (event[i] > 0) {
      if (!(start[i] < end[i]))
        bridge::fail("start, end: row " + std::to_string(i + 1) + " has an event but start is not below end");
      times.push_back(end[i]);
    }
  }
  if (times.empty()) bridge::fail("event: no events, so the ordinal likelihood is empty");
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());

  Ordinal_model model(X, event, names);
  model.K = times.size();
  model.d.zeros(model.K);
  model.lo.resize(n);
  model.hi.resize(n);
  for (arma::uword i = 0; i < n; ++i) {
    // First event time above start, last at or below end.
    const auto first = std::upper_bound(times.begin(), times.end(), start[i]) - times.begin();
    const auto past = std::upper_bound(times.begin(), times.end(), end[i]) - times.begin();
    model.lo[i] = static_cast<unsigned>(first);
    model.hi[i] = past > first ? static_cast<unsigned>(past - 1) : 0u;
    if (past <= first) model.lo[i] = 1u, model.hi[i] = 0u;
    if (event[i] > 0) model.d[past - 1] += event[i];
  }
  model.theta.zeros(p);
  model.eta.zeros(n);

  const Fit_outcome outcome = newton_fit(model, Fit_settings{tol, maxit, trace, progress});
  return fit_result(outcome, model.theta, model.R, model.eta, p);
}

// poisson_fit: Newton fit of a Poisson regression with sender and receiver
// fixed effects. The information matrix over (primary effects, secondary
// effects, coefficients) has a diagonal primary block; eliminating it by its
// Schur complement leaves a dense system over the secondary effects and the
// coefficients, so each step is exact at the cost of one pass over the rows
// plus a dense solve of size n_secondary + p.
#include "poisson_fit.h"

#include <cmath>
#include <limits>

#include "core_update.h"
#include "estimation.h"
#include "newton_fit.h"
#include "r_bridge.h"

namespace {

const double neg_inf = -std::numeric_limits<double>::infinity();
const double na_real = std::numeric_limits<double>::quiet_NaN();

// Where an actor's effect stands: without rows (NA), with rows but no event
// (-Inf, its rows drop out), the reference (0), or free at position >= 0.
enum Actor_status : int { no_rows = -4, no_events = -3, reference = -2 };

// Classifies the actors of one effect and numbers the free ones 0, 1, ...
// `codes` are 1-based; the first actor with an event becomes the reference
// when `with_reference`.
std::vector<int> actor_status(const arma::Col<int>& codes, int n_actors, const arma::Col<double>& y,
                              const char* arg, bool with_reference, arma::uword& n_free) {
  std::vector<double> events(n_actors, 0.0);
  std::vector<char> has_rows(n_actors, 0);
  for (arma::uword i = 0; i < codes.n_elem; ++i) {
    const int c = codes[i];  // R's integer NA is the lowest int: outside too
    if (c < 1 || c > n_actors)
      bridge::fail(std::string(arg) + " holds codes 1.." + std::to_string(n_actors) + "; row " +
                   std::to_string(i + 1) + " is outside");
    has_rows[c - 1] = 1;
    events[c - 1] += y[i];
  }
  std::vector<int> status(n_actors);
  bool reference_taken = !with_reference;
  n_free = 0;
  for (int a = 0; a < n_actors; ++a) {
    if (!has_rows[a]) {
      status[a] = no_rows;
    } else if (!(events[a] > 0)) {
      status[a] = no_events;
    } else if (!reference_taken) {
      status[a] = reference;
      reference_taken = true;
    } else {
      status[a] = static_cast<int>(n_free++);
    }
  }
  return status;
}

struct Poisson_model {
  const arma::Mat<double>& X;
  const arma::Col<double>& y;
  const std::vector<std::string>& names;
  arma::uword n, p, m1 = 0, m2 = 0;
  bool both = false;
  std::vector<int> prow, qrow;  // free effect position of each row, -1 when none
  arma::Col<double> offset, eta, theta;
  arma::uvec cols;
  // Information at the current eta: primary diagonal (inverted), the coupling
  // blocks, the score and the factor of the eliminated system.
  arma::Col<double> d1_inv, score;
  arma::Mat<double> C, G1x, R;
  arma::Col<double> weight, residual;  // buffers of information()
  arma::Mat<double> Hxx;                // X's own block of the information, for the error message

  Poisson_model(const arma::Mat<double>& X_, const arma::Col<double>& y_, const std::vector<std::string>& names_)
      : X(X_), y(y_), names(names_), n(X_.n_rows), p(X_.n_cols) {
    if (p) cols = arma::regspace<arma::uvec>(0, p - 1);
  }

  // sum(y * log(exposure)): eta includes the offset log(exposure), and the
  // log-likelihood of the rates is the Poisson one without this term.
  double event_offset = 0.0;

  // Log-likelihood of the rates exp(eta - offset) (a point process observed
  // for the exposures): sum of y times the log rate minus the integrated rate.
  double loglik(const arma::Col<double>& e) const {
    return eval_llh_pois_log(y, e, arma::Col<double>()) - event_offset;
  }

  // Score J'r and information J'WJ of the full design J (effect indicators
  // and X) for working weights w, eliminated down to the dense system; the
  // position in that system of a parameter the others determine, or -1.
  long information_from(const arma::Col<double>& w, const arma::Col<double>& r) {
    arma::Col<double> gx;
    if (p) {
      core_information(X, cols, w, r, Hxx, gx);
    } else {
      Hxx.zeros(0, 0);
      gx.zeros(0);
    }
    arma::Col<double> d1(m1, arma::fill::zeros), g1(m1, arma::fill::zeros), d2(m2, arma::fill::zeros),
        g2(m2, arma::fill::zeros);
    C.zeros(m1, m2);
    G1x.zeros(p, m1);
    arma::Mat<double> G2x(p, m2, arma::fill::zeros);
    const bool actors = m1 > 0;  // without actor effects only X's own blocks remain
    for (arma::uword i = 0; actors && i < n; ++i) {
      const int a = prow[i], b = qrow[i];
      if (a >= 0) {
        d1[a] += w[i];
        g1[a] += r[i];
      }
      if (b >= 0) {
        d2[b] += w[i];
        g2[b] += r[i];
        if (a >= 0) C(a, b) += w[i];
      }
    }
    for (arma::uword j = 0; actors && j < p; ++j) {
      const double* x = X.colptr(j);
      for (arma::uword i = 0; i < n; ++i) {
        const double wx = w[i] * x[i];
        if (prow[i] >= 0) G1x(j, prow[i]) += wx;
        if (qrow[i] >= 0) G2x(j, qrow[i]) += wx;
      }
    }
    d1_inv = 1.0 / arma::clamp(d1, 1e-300, std::numeric_limits<double>::max());
    score = arma::join_cols(g1, g2, gx);

    // Schur complement of the primary block: with Cs = D1^{-1/2} C and
    // Gs = D1^{-1/2} G1x', subtract Cs'Cs, Cs'Gs and Gs'Gs (symmetric products).
    const arma::Col<double> root = arma::sqrt(d1_inv);
    const arma::Mat<double> Cs = C.each_col() % root;
    // Without primary effects G1x has no columns (and no storage to transpose).
    const arma::Mat<double> Gs = m1 ? arma::Mat<double>(G1x.t().eval().each_col() % root) : arma::Mat<double>(0, p);
    arma::Mat<double> M(m2 + p, m2 + p);
    if (m2) {
      M.submat(0, 0, m2 - 1, m2 - 1) = arma::diagmat(d2) - Cs.t() * Cs;
      if (p) {
        M.submat(0, m2, m2 - 1, m2 + p - 1) = G2x.t() - Cs.t() * Gs;
        M.submat(m2, 0, m2 + p - 1, m2 - 1) = M.submat(0, m2, m2 - 1, m2 + p - 1).t();
      }
    }
    if (p) M.submat(m2, m2, m2 + p - 1, m2 + p - 1) = Hxx - Gs.t() * Gs;
    return factor_information(M, R);
  }

  [[noreturn]] void fail_unidentified(long bad) const {
    const arma::uword j = static_cast<arma::uword>(bad);
    if (j < m2)
      bridge::fail(
          "sender and receiver effects are not identified: the rows split the actors into groups "
          "with no dyad between them");
    fail_unidentified_column(names[j - m2], Hxx(j - m2, j - m2),
                             std::string("the other columns") + (m1 ? " and the actor effects" : "") +
                                 " on the rows that carry weight");
  }

  long information() {
    weight = arma::exp(eta);
    residual = y - weight;
    return information_from(weight, residual);
  }

  arma::Col<double> direction() const {
    const arma::Col<double> g1 = score.head(m1);
    const arma::Col<double> u = d1_inv % g1;
    arma::Col<double> rhs = score.tail(m2 + p);
    if (m2) rhs.head(m2) -= C.t() * u;
    if (p) rhs.tail(p) -= G1x * u;
    arma::Col<double> z = (m2 + p) ? solve_factored(R, rhs) : arma::Col<double>();
    arma::Col<double> back = g1;
    if (m2) back -= C * z.head(m2);
    if (p) back -= G1x.t() * z.tail(p);
    return arma::join_cols(d1_inv % back, z);
  }

  double score_dot(const arma::Col<double>& d) const { return arma::dot(score, d); }

  // Linear predictor change along d: X d_x plus the actors' effect changes.
  arma::Col<double> eta_change(const arma::Col<double>& d) const {
    arma::Col<double> change = p ? arma::Col<double>(X * d.tail(p)) : arma::Col<double>(n, arma::fill::zeros);
    for (arma::uword i = 0; m1 && i < n; ++i) {
      if (prow[i] >= 0) change[i] += d[prow[i]];
      if (qrow[i] >= 0) change[i] += d[m1 + qrow[i]];
    }
    return change;
  }

  void advance(const arma::Col<double>& d, double t) { theta += t * d; }

  // Variances of the free actor effects (primary, then secondary) from the
  // inverse of the full information matrix. With B = [C, G1x'] and the
  // eliminated system S = R'R, the secondary block of the inverse is that of
  // S^{-1} and the primary diagonal is 1/d1 + diag(U S^{-1} U'), U = D1^{-1} B.
  arma::Col<double> effect_variances() const {
    arma::Col<double> v(m1 + m2);
    const arma::uword k = m2 + p;
    if (m1) {
      v.head(m1) = d1_inv;
      if (k) {
        arma::Mat<double> U = arma::join_rows(C, G1x.t());
        U.each_col() %= d1_inv;
        const arma::Mat<double> Z = arma::solve(arma::trimatl(R.t()), U.t());  // R^{-T} U'
        v.head(m1) += arma::sum(arma::square(Z), 0).t();
      }
    }
    if (m2) {
      const arma::Mat<double> R_inv = arma::solve(arma::trimatu(R), arma::eye<arma::Mat<double>>(k, k));
      v.tail(m2) = arma::sum(arma::square(R_inv.rows(0, m2 - 1)), 1);
    }
    return v;
  }

  // Linear predictor of theta; rows that dropped out stay at -Inf.
  void set_eta(const std::vector<char>& dropped) {
    eta = offset + eta_change(theta);
    for (arma::uword i = 0; i < n; ++i)
      if (dropped[i]) eta[i] = neg_inf;
  }
};

// Effects by actor code: the free ones from theta, the others from their status.
std::vector<double> effects_by_actor(const std::vector<int>& status, const arma::Col<double>& theta,
                                     arma::uword first) {
  std::vector<double> out(status.size());
  for (std::size_t a = 0; a < status.size(); ++a) {
    const int s = status[a];
    out[a] = s >= 0 ? theta[first + s] : s == reference ? 0.0 : s == no_events ? neg_inf : na_real;
  }
  return out;
}

// Standard errors by actor code: the free effects' from their variances, NaN
// for the reference (fixed at 0) and for actors without a finite effect.
std::vector<double> errors_by_actor(const std::vector<int>& status, const arma::Col<double>& variances,
                                    arma::uword first) {
  std::vector<double> out(status.size());
  for (std::size_t a = 0; a < status.size(); ++a)
    out[a] = status[a] >= 0 ? std::sqrt(variances[first + status[a]]) : na_real;
  return out;
}

}  // namespace

Poisson_fit_result poisson_fit(const arma::Mat<double>& X, const arma::Col<double>& y,
                               const arma::Col<double>& exposure, const arma::Col<int>& sender,
                               const arma::Col<int>& receiver, int n_senders, int n_receivers,
                               const std::vector<std::string>& names, double tol, int maxit, bool trace,
                               bool progress) {
  const std::string routine = "poisson_fit";
  const arma::uword n = X.n_rows;
  require_length(routine, "y", y.n_elem, n, "one per row of X");
  require_length(routine, "exposure", exposure.n_elem, n, "one per row of X");
  require_length(routine, "names", names.size(), X.n_cols, "one per column of X");
  const bool has_sender = sender.n_elem > 0, has_receiver = receiver.n_elem > 0;
  if (has_sender) require_length(routine, "sender", sender.n_elem, n, "one per row of X");
  if (has_receiver) require_length(routine, "receiver", receiver.n_elem, n, "one per row of X");
  if (!(arma::accu(y) > 0)) bridge::fail("y: no positive count, so the rates cannot be estimated");

  Poisson_model model(X, y, names);
  model.offset = arma::log(exposure);
  for (arma::uword i = 0; i < n; ++i)
    if (y[i] > 0) model.event_offset += y[i] * model.offset[i];
  model.both = has_sender && has_receiver;
  arma::uword n_free_s = 0, n_free_r = 0;
  std::vector<int> s_status, r_status;
  if (has_sender) s_status = actor_status(sender, n_senders, y, "sender", false, n_free_s);
  if (has_receiver) r_status = actor_status(receiver, n_receivers, y, "receiver", model.both, n_free_r);
  // Senders are the primary (eliminated) effects when present, else receivers.
  model.m1 = has_sender ? n_free_s : n_free_r;
  model.m2 = model.both ? n_free_r : 0;
  model.prow.assign(n, -1);
  model.qrow.assign(n, -1);
  std::vector<char> dropped(n, 0);
  for (arma::uword i = 0; i < n; ++i) {
    const int s = has_sender ? s_status[sender[i] - 1] : reference;
    const int r = has_receiver ? r_status[receiver[i] - 1] : reference;
    if (s == no_events || r == no_events) {
      dropped[i] = 1;
      continue;
    }
    if (has_sender) {
      model.prow[i] = s;
      if (model.both && r >= 0) model.qrow[i] = r;
    } else if (has_receiver) {
      model.prow[i] = r;
    }
  }
  const arma::uword n_par = model.m1 + model.m2 + X.n_cols;

  // Start as glm does: one weighted least-squares solve from the means y + 0.1.
  arma::Col<double> w0 = y + 0.1, r0(n);
  for (arma::uword i = 0; i < n; ++i) {
    if (dropped[i]) {
      w0[i] = 0.0;
      r0[i] = 0.0;
    } else {
      r0[i] = w0[i] * (std::log(w0[i]) - model.offset[i]) + (y[i] - w0[i]);
    }
  }
  // All rows weigh at least 0.1 here: a parameter the others determine is not identified by the rows.
  const long bad = model.information_from(w0, r0);
  if (bad >= 0) model.fail_unidentified(bad);
  model.theta = model.direction();
  model.set_eta(dropped);
  // Exposures spread over many orders of magnitude (weighted samples) can put
  // the least-squares start where a few rows carry all the rate and the
  // information degenerates: the Newton steps then start from zero instead.
  if (!std::isfinite(model.loglik(model.eta)) || model.information() >= 0) {
    model.theta.zeros(n_par);
    model.set_eta(dropped);
  }

  const Fit_outcome outcome = newton_fit(model, Fit_settings{tol, maxit, trace, progress});

  const arma::uword p = X.n_cols;
  Poisson_fit_result out;
  static_cast<Fit_result&>(out) = fit_result(outcome, model.theta, model.R, model.eta, p);
  double log_factorials = 0.0;
  for (arma::uword i = 0; i < n; ++i) log_factorials += std::lgamma(y[i] + 1.0);
  out.rate_loglik = outcome.loglik;
  out.loglik = outcome.loglik + model.event_offset - log_factorials;

  const arma::Col<double> effect_var = model.effect_variances();
  if (has_sender) {
    out.sender_effects = effects_by_actor(s_status, model.theta, 0);
    out.sender_se = errors_by_actor(s_status, effect_var, 0);
  }
  if (has_receiver) {
    const arma::uword first = has_sender ? model.m1 : 0;
    out.receiver_effects = effects_by_actor(r_status, model.theta, first);
    out.receiver_se = errors_by_actor(r_status, effect_var, first);
  }
  return out;
}

// sufficient_stats: block cross-products of actor, time-slice and covariate
// effects, in one pass over the events with no per-event allocation.
#include "sufficient_stats.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "arguments.h"
#include "estimation.h"
#include "r_bridge.h"

namespace {

// Interrupt polls spaced by work rather than by rows: a poll costs far more
// than a narrow row, but a row of thousands of covariates (a triangle of
// millions of cells) costs far more than a poll.
class Interrupt_poll {
 public:
  explicit Interrupt_poll(std::uint64_t covariates) : row_cost(covariates * (covariates + 3) / 2 + 8) {}
  // Called before each row; the first row always polls.
  void before_row() {
    if (spent >= budget) {
      bridge::check_interrupt();
      spent = 0;
    }
    spent += row_cost;
  }

 private:
  static constexpr std::uint64_t budget = std::uint64_t(1) << 16;  // about 4000 rows of a few covariates
  std::uint64_t row_cost;
  std::uint64_t spent = budget;
};

// A whole number held as a double, printed without decimals.
std::string whole(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::fabs(v) > 9e18) return v > 0 ? "Inf" : "-Inf";
  return std::to_string(static_cast<long long>(v));
}

// Lower triangle of G += t * x x' (the caller mirrors it once at the end).
void add_outer_lower(arma::Mat<double>& G, const double* x, arma::uword p, double t) {
  for (arma::uword l = 0; l < p; ++l) {
    const double tx = t * x[l];
    double* col = G.colptr(l);
    for (arma::uword j = l; j < p; ++j) col[j] += tx * x[j];
  }
}

// The four cells of the two actor indicators a and b.
void add_actor_pair(arma::Mat<double>& G, arma::uword a, arma::uword b, double t) {
  G(a, a) += t;
  G(b, b) += t;
  G(a, b) += t;
  G(b, a) += t;
}

// Columns a and b of Gt += t * x: the actor-by-covariate block is kept
// transposed while accumulating, so an event touches two contiguous columns.
void add_actor_columns(arma::Mat<double>& Gt, arma::uword a, arma::uword b, const double* x, arma::uword p,
                       double t) {
  if (p == 0) return;  // no covariates: Gt has no storage to address
  double* col_a = Gt.colptr(a);
  double* col_b = Gt.colptr(b);
  for (arma::uword j = 0; j < p; ++j) {
    const double tx = t * x[j];
    col_a[j] += tx;
    col_b[j] += tx;
  }
}

}  // namespace

Actor_cross_products get_A_B_C_exact(const arma::Mat<double>& data, int n_nodes, bool directed) {
  if (n_nodes < 0) bridge::fail("get_A_B_C_exact: n_nodes must not be negative, got " + std::to_string(n_nodes));
  const std::uint64_t f64 = (directed ? 2 : 1) * static_cast<std::uint64_t>(n_nodes);
  arguments::check_matrix_size(f64, f64, "The actor cross-product for n_nodes = " + std::to_string(n_nodes));
  const arma::uword n = static_cast<arma::uword>(n_nodes), f = directed ? 2 * n : n;
  const arma::uword rows = data.n_rows, p = data.n_cols >= 3 ? data.n_cols - 3 : 0;
  arma::Mat<double> G_a(f, f, arma::fill::zeros), G_xa(p, f, arma::fill::zeros), G_x(p, p, arma::fill::zeros);
  if (rows > 0 && data.n_cols < 4)
    bridge::fail("get_A_B_C_exact: data must have at least 4 columns (sender, receiver, weight, covariates), got " +
                 std::to_string(data.n_cols));
  std::vector<double> x(p);
  Interrupt_poll poll(p);
  for (arma::uword i = 0; i < rows; ++i) {
    poll.before_row();
    arma::uword a = 0, b = 0;
    if (!actor_position(data(i, 0), n, a) || !actor_position(data(i, 1), n, b))
      bridge::fail("Node indices out of bounds in get_A_B_C_exact.");
    if (directed) b += n;
    const double t = data(i, 2);
    for (arma::uword j = 0; j < p; ++j) x[j] = data(i, 3 + j);
    add_actor_pair(G_a, a, b, t);
    add_actor_columns(G_xa, a, b, x.data(), p, t);
    add_outer_lower(G_x, x.data(), p, t);
  }
  return {G_a, G_xa.t(), arma::symmatl(G_x)};
}

Slice_cross_products get_A_B_C_D_E_F_exact(const arma::Col<double>& from_v, const arma::Col<double>& to_v,
                                           const arma::Col<double>& weights, const arma::Mat<double>& covariates,
                                           const arma::Col<double>& time_slices, unsigned int n_slices,
                                           unsigned int n_nodes, bool directed, bool all_slices) {
  const arma::uword m = from_v.n_elem;
  if (to_v.n_elem != m || time_slices.n_elem != m)
    bridge::fail("from_v, to_v, and time_slices must have the same length.");
  const arma::uword d = covariates.n_cols;
  if (d > 0 && covariates.n_rows != m)
    bridge::fail("Covariates matrix must have the same number of rows as the number of events.");
  const std::uint64_t f64 = (directed ? 2 : 1) * static_cast<std::uint64_t>(n_nodes);
  const std::uint64_t e64 = all_slices ? n_slices : (n_slices == 0 ? 0 : n_slices - 1);
  arguments::check_matrix_size(f64, f64, "The actor cross-product for n_nodes = " + std::to_string(n_nodes));
  arguments::check_matrix_size(f64, e64,
                               "The actor-by-slice table for n_nodes = " + std::to_string(n_nodes) +
                                   " and n_slices = " + std::to_string(n_slices));
  arguments::check_matrix_size(d, e64, "The covariate-by-slice table for n_slices = " + std::to_string(n_slices));
  const arma::uword n = n_nodes, f = directed ? 2 * n : n;
  const arma::uword e = all_slices ? n_slices : (n_slices == 0 ? 0 : n_slices - 1);
  const bool weighted = weights.n_elem == m;
  arma::Mat<double> A_mat(d, d, arma::fill::zeros), B_mat(f, f, arma::fill::zeros);
  arma::Col<double> C_mat(e, arma::fill::zeros);
  arma::Mat<double> D_t(d, f, arma::fill::zeros), E_mat(d, e, arma::fill::zeros), F_mat(f, e, arma::fill::zeros);
  std::vector<double> x(d);
  Interrupt_poll poll(d);
  for (arma::uword i = 0; i < m; ++i) {
    poll.before_row();
    const double t = weighted ? weights[i] : 1.0;
    arma::uword a = 0, b = 0;
    if (!actor_position(from_v[i], n, a) || !actor_position(to_v[i], n, b))
      bridge::fail("Node indices must be between 1 and n_nodes. Found indices: " + whole(from_v[i]) + ", " +
                   whole(to_v[i]));
    for (arma::uword j = 0; j < d; ++j) x[j] = covariates(i, j);
    add_outer_lower(A_mat, x.data(), d, t);
    if (directed) b += n;
    add_actor_pair(B_mat, a, b, t);
    add_actor_columns(D_t, a, b, x.data(), d, t);

    const double slice = time_slices[i];
    if (!all_slices && slice == 1) continue;
    const double k = std::trunc(slice - (all_slices ? 1.0 : 2.0));
    if (std::isnan(k))
      bridge::fail("get_A_B_C_D_E_F_exact: time_slices must hold slice numbers, got NaN at event " +
                   std::to_string(i + 1));
    if (k < 0) continue;
    if (k >= static_cast<double>(e)) bridge::fail("Time slice index out of bounds: " + whole(k + 1));
    const arma::uword s = static_cast<arma::uword>(k);
    F_mat(a, s) += t;
    F_mat(b, s) += t;
    C_mat[s] += t;
    if (d > 0) {  // E_mat has no storage without covariates
      double* E_col = E_mat.colptr(s);
      for (arma::uword j = 0; j < d; ++j) E_col[j] += t * x[j];
    }
  }
  return {arma::symmatl(A_mat), B_mat, C_mat, D_t.t(), E_mat, F_mat};
}

// undirected_sums: the product part over the pairs s < r, kept with prefix
// sums over actor numbers, plus the factorised sums' corrections.
#include "undirected_sums.h"

#include <algorithm>
#include <cmath>
#include <utility>

void Undirected_sums::Prefix_tree::assign(std::size_t count, std::size_t w, const std::vector<double>& values,
                                          bool reversed) {
  n = count;
  width = w;
  nodes.assign(n * width, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = reversed ? n - 1 - i : i;
    std::copy_n(&values[from * width], width, &nodes[i * width]);
  }
  // Each node adds itself into its parent: O(n width).
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t parent = k + (k & (~k + 1));
    if (parent > n) continue;
    for (std::size_t j = 0; j < width; ++j) nodes[(parent - 1) * width + j] += nodes[(k - 1) * width + j];
  }
}

void Undirected_sums::Prefix_tree::add(std::size_t position, const double* delta) {
  for (std::size_t k = position + 1; k <= n; k += k & (~k + 1)) {
    double* node = &nodes[(k - 1) * width];
    for (std::size_t j = 0; j < width; ++j) node[j] += delta[j];
  }
}

void Undirected_sums::Prefix_tree::below(std::size_t position, double* out) const {
  std::fill_n(out, width, 0.0);
  for (std::size_t k = position; k > 0; k -= k & (~k + 1)) {
    const double* node = &nodes[(k - 1) * width];
    for (std::size_t j = 0; j < width; ++j) out[j] += node[j];
  }
}

Undirected_sums::Undirected_sums(const Stream_features& f, const Sparse_network& net, const arma::Col<double>& b)
    : features(f), ordered(f, net, b), n(net.n_actors()), p(f.n_columns()), width(1 + p + p * (p + 1) / 2),
      upper(width, 0.0), work_A(p), work_B(p), work_x(width), work_y(width), work_da(width), work_db(width),
      work_above(width), work_below(width) {
  sum_actors();
}

void Undirected_sums::actor_parts(unsigned int a, double* pa, double* pb) const {
  features.actor(a, work_A.data(), work_B.data());
  const double u = ordered.sender_factor(a), v = ordered.receiver_factor(a);
  pa[0] = u;
  pb[0] = v;
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i) {
    pa[1 + i] = u * work_A[i];
    pb[1 + i] = v * work_B[i];
    for (std::size_t j = i; j < p; ++j, ++k) {
      pa[k] = pa[1 + i] * work_A[j];
      pb[k] = pb[1 + i] * work_B[j];
    }
  }
}

void Undirected_sums::add_product(const double* x, const double* y, double* out) const {
  const double x0 = x[0], y0 = y[0];
  out[0] += x0 * y0;
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i) {
    out[1 + i] += x[1 + i] * y0 + x0 * y[1 + i];
    const double xi = x[1 + i], yi = y[1 + i];
    for (std::size_t j = i; j < p; ++j, ++k) out[k] += x[k] * y0 + x0 * y[k] + xi * y[1 + j] + yi * x[1 + j];
  }
}

// U afresh: the actors in ascending order, each as the r of the pairs with the a's below it.
void Undirected_sums::sum_upper(bool drifted) {
  std::fill(upper.begin(), upper.end(), 0.0);
  std::fill(work_x.begin(), work_x.end(), 0.0);
  total_b = 0;
  for (unsigned int r = 0; r < n; ++r) {
    total_b += b_of[static_cast<std::size_t>(r) * width];
    add_product(work_x.data(), &b_of[static_cast<std::size_t>(r) * width], upper.data());
    const double* ar = &a_of[static_cast<std::size_t>(r) * width];
    for (std::size_t j = 0; j < width; ++j) work_x[j] += ar[j];
  }
  total_a = work_x[0];
  a_below.assign(n, width, a_of, false);
  b_above.assign(n, width, b_of, true);
  moved = 0;
  stale = false;
  n_rebuilds += drifted;
}

void Undirected_sums::rebuild() {
  ordered.rebuild();
  sum_actors();
}

void Undirected_sums::sum_actors() {
  a_of.assign(static_cast<std::size_t>(n) * width, 0.0);
  b_of.assign(static_cast<std::size_t>(n) * width, 0.0);
  actor_stamp.assign(n, 0);
  live = 0;
  for (unsigned int a = 0; a < n; ++a) {
    actor_parts(a, &a_of[static_cast<std::size_t>(a) * width], &b_of[static_cast<std::size_t>(a) * width]);
    live += a_of[static_cast<std::size_t>(a) * width] != 0;
  }
  sum_upper(false);
}

void Undirected_sums::refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) {
  ordered.refresh(actors, dyads);
  ++stamp;
  for (const unsigned int a : actors) {
    if (actor_stamp[a] == stamp) continue;
    actor_stamp[a] = stamp;
    double* pa = &a_of[static_cast<std::size_t>(a) * width];
    double* pb = &b_of[static_cast<std::size_t>(a) * width];
    actor_parts(a, work_x.data(), work_y.data());
    if (std::equal(pa, pa + width, work_x.data()) && std::equal(pb, pb + width, work_y.data())) continue;
    live += (work_x[0] != 0) - (pa[0] != 0);
    for (std::size_t j = 0; j < width; ++j) {
      work_da[j] = work_x[j] - pa[j];
      work_db[j] = work_y[j] - pb[j];
    }
    if (!stale) {
      // The pairs (a, r > a) move with a's sender part, (s < a, a) with its receiver part.
      a_below.below(a, work_below.data());
      b_above.below(n - 1 - a, work_above.data());
      add_product(work_da.data(), work_above.data(), upper.data());
      add_product(work_below.data(), work_db.data(), upper.data());
      // The rate mass the change moves, weighed by every partner (as the factorised
      // sums weigh it): it bounds the rounding the trees' nodes take on too.
      moved += (pa[0] + work_x[0]) * total_b + total_a * (pb[0] + work_y[0]);
      total_a += work_da[0];
      total_b += work_db[0];
      a_below.add(a, work_da.data());
      b_above.add(n - 1 - a, work_db.data());
    }
    std::copy(work_x.begin(), work_x.end(), pa);
    std::copy(work_y.begin(), work_y.end(), pb);
  }
  if (live < 2) {
    // No pair is at risk: U is zero, not the rounding left over.
    std::fill(upper.begin(), upper.end(), 0.0);
    stale = true;
    return;
  }
  if (stale) {
    sum_upper(false);
    return;
  }
  // The corrections' rounding must stay small next to the sums over the pairs
  // s < r, which may lie far below the factorised sums' own total (when the
  // pairs s > r carry most of it).
  const double now = std::fabs(total());
  if (ordered.moved_mass() > drift_limit * now) ordered.rebuild();
  if (moved > drift_limit * now) sum_upper(true);
}

void Undirected_sums::moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const {
  S1.zeros(p);
  S2.zeros(p, p);
  // With no pair at risk, both parts are zero.
  const std::vector<double>& corrections = ordered.correction_sums();
  S0 = upper[0] + corrections[0];
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i) {
    S1[i] = upper[1 + i] + corrections[1 + i];
    for (std::size_t j = i; j < p; ++j, ++k) S2(i, j) = S2(j, i) = upper[k] + corrections[k];
  }
}

double Undirected_sums::covariates_of(unsigned int s, unsigned int r, double* x) const {
  if (s > r) std::swap(s, r);
  return ordered.covariates_of(s, r, x);
}

// undirected_sums: the ordered pairs' factorised sums minus the product part
// of the pairs s > r, kept with prefix sums over actor numbers.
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

void Undirected_sums::Prefix_tree::add(std::size_t position, const double* delta, double sign) {
  for (std::size_t k = position + 1; k <= n; k += k & (~k + 1)) {
    double* node = &nodes[(k - 1) * width];
    for (std::size_t j = 0; j < width; ++j) node[j] += sign * delta[j];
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
    : features(f), ordered(f, net, b), n(net.n_actors()), p(f.n_columns()), width(1 + p + p * (p + 1) / 2), beta(b),
      lower(width, 0.0), work_A(p), work_B(p), work_x(width), work_y(width), work_da(width), work_db(width),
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

void Undirected_sums::add_product(const double* x, const double* y, double sign, double* out) const {
  const double x0 = sign * x[0], y0 = sign * y[0];
  out[0] += x0 * y[0];
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i) {
    out[1 + i] += x[1 + i] * y0 + x0 * y[1 + i];
    const double xi = sign * x[1 + i], yi = sign * y[1 + i];
    for (std::size_t j = i; j < p; ++j, ++k) out[k] += x[k] * y0 + x0 * y[k] + xi * y[1 + j] + yi * x[1 + j];
  }
}

// L afresh: the actors in ascending order, each as the s of the pairs with the b's below it.
void Undirected_sums::sum_lower(bool drifted) {
  std::fill(lower.begin(), lower.end(), 0.0);
  std::fill(work_y.begin(), work_y.end(), 0.0);
  for (unsigned int s = 0; s < n; ++s) {
    add_product(&a_of[static_cast<std::size_t>(s) * width], work_y.data(), 1, lower.data());
    const double* bs = &b_of[static_cast<std::size_t>(s) * width];
    for (std::size_t j = 0; j < width; ++j) work_y[j] += bs[j];
  }
  a_above.assign(n, width, a_of, true);
  b_below.assign(n, width, b_of, false);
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
  sum_lower(false);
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
      // The pairs (a, r < a) move with a's sender part, (s > a, a) with its receiver part.
      b_below.below(a, work_below.data());
      a_above.below(n - 1 - a, work_above.data());
      add_product(work_da.data(), work_below.data(), 1, lower.data());
      add_product(work_above.data(), work_db.data(), 1, lower.data());
      moved += (pa[0] + work_x[0]) * work_below[0] + work_above[0] * (pb[0] + work_y[0]);
      a_above.add(n - 1 - a, work_da.data(), 1);
      b_below.add(a, work_db.data(), 1);
    }
    std::copy(work_x.begin(), work_x.end(), pa);
    std::copy(work_y.begin(), work_y.end(), pb);
  }
  if (live < 2) {
    // No pair is at risk: L is zero, not the rounding left over.
    std::fill(lower.begin(), lower.end(), 0.0);
    stale = true;
    return;
  }
  if (stale) sum_lower(false);
  else if (moved > drift_limit * std::fabs(ordered.total() - lower[0])) sum_lower(true);
}

void Undirected_sums::moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const {
  ordered.moments(S0, S1, S2);
  if (live < 2) {
    S0 = 0;
    S1.zeros();
    S2.zeros();
    return;
  }
  S0 -= lower[0];
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i) {
    S1[i] -= lower[1 + i];
    for (std::size_t j = i; j < p; ++j, ++k) {
      S2(i, j) -= lower[k];
      if (j != i) S2(j, i) -= lower[k];
    }
  }
}

double Undirected_sums::covariates_of(unsigned int s, unsigned int r, double* x) const {
  if (s > r) std::swap(s, r);
  return ordered.covariates_of(s, r, x);
}

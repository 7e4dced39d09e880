// stream_likelihood: the replay loop of the streaming fit.
#include "stream_likelihood.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "factorised_sums.h"
#include "ongoing_sums.h"
#include "r_bridge.h"
#include "sparse_network.h"
#include "stream_features.h"

namespace {

const unsigned int kind_end = 0, kind_event = 1, kind_cut = 3, kind_window = 10;

// Sums with a running compensation, so that millions of small terms keep their digits.
struct Compensated {
  double sum = 0, carry = 0;
  void add(double x) {
    const double t = sum + x;
    carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  double value() const { return sum + carry; }
};

struct Accumulator {
  explicit Accumulator(std::size_t p) : score(p), information(p * p), event_sums(p), integral_x(p) {}
  Compensated loglik, integral;
  std::vector<Compensated> score, information, event_sums, integral_x;
  void add_moments(double weight0, double S0, const arma::Col<double>& S1, const arma::Mat<double>& S2) {
    loglik.add(-weight0 * S0);
    integral.add(weight0 * S0);
    for (std::size_t i = 0; i < score.size(); ++i) {
      score[i].add(-weight0 * S1[i]);
      integral_x[i].add(weight0 * S1[i]);
    }
    for (std::size_t i = 0; i < information.size(); ++i) information[i].add(weight0 * S2[i]);
  }
};

}  // namespace

void check_stream_events(const Stream_model& model, const arma::Mat<double>& events, double end_time) {
  if (events.n_cols != 4) throw std::invalid_argument("events must have 4 columns (time, sender, receiver, kind)");
  const double n = model.n_actors;
  double last = -INFINITY;
  for (arma::uword i = 0; i < events.n_rows; ++i) {
    const double t = events(i, 0), s = events(i, 1), r = events(i, 2), k = events(i, 3);
    const std::string row = "events row " + std::to_string(i + 1);
    if (!std::isfinite(t) || t < 0 || t > end_time) throw std::invalid_argument(row + ": time outside the observation");
    if (t < last) throw std::invalid_argument(row + ": times must be ascending");
    last = t;
    const bool window = k > kind_window && k <= kind_window + model.window_lengths.size() && k == std::floor(k);
    if (!(k == kind_event || k == kind_cut || window || (model.durational && k == kind_end)))
      throw std::invalid_argument(row + ": unknown event kind");
    if (k == kind_cut) continue;
    if (!(s >= 1 && s <= n && r >= 1 && r <= n && s == std::floor(s) && r == std::floor(r) && s != r))
      throw std::invalid_argument(row + ": sender and receiver must be two different actors 1.." +
                                  std::to_string(model.n_actors));
  }
}

Stream_totals stream_likelihood(const Stream_model& model, const arma::Mat<double>& events, double history_end,
                                double end_time, const arma::Col<double>& beta, bool ordinal, bool progress) {
  const std::size_t p = model.columns.size();
  if (beta.n_elem != p) throw std::invalid_argument("beta must have one value per column");
  const unsigned int n = model.n_actors, H = model.n_histories();
  Sparse_network network(n, H);
  Stream_features features(model, network);
  for (const auto& pair : features.covariate_dyads()) network.ensure(pair.first, pair.second);
  std::unique_ptr<Stream_sums> held;
  if (model.risk == Stream_risk::end)
    held.reset(new Ongoing_sums(features, network, beta));
  else
    held.reset(new Factorised_sums(features, network, beta));
  Stream_sums& sums = *held;
  const unsigned int scored_kind = model.risk == Stream_risk::end ? kind_end : kind_event;
  // How many actors are busy and dyads interact, for the number of dyads at risk.
  double n_busy = 0, n_interacting = 0;
  auto pairs_at_risk = [&]() {
    switch (model.risk) {
      case Stream_risk::every: return static_cast<double>(n) * (n - 1);
      case Stream_risk::end: return n_interacting;
      case Stream_risk::start:
        if (model.ignore_availability) return static_cast<double>(n) * (n - 1) - n_interacting;
        return (n - n_busy) * (n - n_busy - 1);
    }
    return 0.0;
  };
  const bool reverse_columns = [&] {
    for (const Stream_column& c : model.columns)
      if (c.source == Column_source::dyad_history && c.reverse) return true;
    return false;
  }();

  Accumulator acc(p);
  Stream_totals out;
  const std::vector<double> measured = features.measurement_times();
  std::size_t next_measure = 0;
  arma::uword i = 0;
  double t_prev = 0, S0 = 0;
  arma::Col<double> S1(p), x(p);
  arma::Mat<double> S2(p, p);
  std::vector<unsigned int> actors, cov_actors;
  std::vector<std::uint32_t> dyads;
  std::vector<std::pair<unsigned int, unsigned int>> cov_pairs;
  bridge::Progress_bar bar(events.n_rows, progress);
  unsigned long points = 0;
  bool live = history_end <= 0;  // the sums follow the network once the modelled time begins

  auto integrate_to = [&](double t) {
    const double from = std::max(t_prev, history_end);
    if (t <= from) return;
    if (!ordinal) {
      sums.moments(S0, S1, S2);
      acc.add_moments(t - from, S0, S1, S2);
    }
    out.exposure += (t - from) * pairs_at_risk();
  };

  while (i < events.n_rows || next_measure < measured.size()) {
    const double t_event = i < events.n_rows ? events(i, 0) : INFINITY;
    const double t_measure = next_measure < measured.size() ? measured[next_measure] : INFINITY;
    const double t = std::min(t_event, t_measure);
    if (t > end_time) break;
    if (!live && t > history_end) {
      // The history before the modelled time only built the network: sum once.
      sums.rebuild();
      live = true;
    }
    integrate_to(t);
    arma::uword last = i;
    while (last < events.n_rows && events(last, 0) == t) ++last;
    // Events at t are scored on the state just before t.
    if (t > history_end) {
      double at_t = 0;
      for (arma::uword k = i; k < last; ++k) {
        if (events(k, 3) != scored_kind) continue;
        const double eta = sums.covariates_of(static_cast<unsigned int>(events(k, 1)) - 1,
                                              static_cast<unsigned int>(events(k, 2)) - 1, x.memptr());
        acc.loglik.add(eta);
        for (std::size_t j = 0; j < p; ++j) {
          acc.score[j].add(x[j]);
          acc.event_sums[j].add(x[j]);
        }
        ++at_t;
      }
      if (ordinal && at_t > 0) {
        sums.moments(S0, S1, S2);
        acc.loglik.add(-at_t * std::log(S0));
        for (std::size_t a = 0; a < p; ++a) {
          acc.score[a].add(-at_t * S1[a] / S0);
          for (std::size_t b = 0; b < p; ++b)
            acc.information[a + b * p].add(at_t * (S2(a, b) / S0 - S1[a] * S1[b] / (S0 * S0)));
        }
      }
      out.events += at_t;
    }
    actors.clear();
    dyads.clear();
    for (arma::uword k = i; k < last; ++k) {
      const unsigned int kind = static_cast<unsigned int>(events(k, 3));
      if (kind == kind_cut) continue;
      const unsigned int s = static_cast<unsigned int>(events(k, 1)) - 1, r = static_cast<unsigned int>(events(k, 2)) - 1;
      if (kind > kind_window) {
        network.move(kind - kind_window, s, r, -1);
      } else {
        if (kind == kind_event)
          for (unsigned int h = 0; h <= model.n_windows(); ++h) network.move(h, s, r, 1);
        else
          network.move(model.ended_history(), s, r, 1);
        if (model.durational) {
          // A start or an end moves the interactions in progress.
          const bool was_busy[2] = {!features.available(s), !features.available(r)};
          const bool was_interacting = features.interacting(s, r);
          network.move(model.ongoing_history(), s, r, kind == kind_event ? 1 : -1);
          n_busy += (!features.available(s) - was_busy[0]) + (!features.available(r) - was_busy[1]);
          n_interacting += features.interacting(s, r) - was_interacting;
        }
      }
      actors.push_back(s);
      actors.push_back(r);
      dyads.push_back(network.find(s, r));
      if (reverse_columns) dyads.push_back(network.ensure(r, s));
    }
    if (t == t_measure) {
      ++next_measure;
      if (features.measure(t, cov_actors, cov_pairs)) {
        actors.insert(actors.end(), cov_actors.begin(), cov_actors.end());
        for (const auto& pair : cov_pairs) dyads.push_back(network.ensure(pair.first, pair.second));
      }
    }
    if (live) sums.refresh(actors, dyads);
    if (last > i) bar.tick(last - i);
    i = last;
    t_prev = std::max(t_prev, t);
    if (++points % 1024 == 0) bridge::check_interrupt();
  }
  if (!live) sums.rebuild();
  integrate_to(end_time);

  out.loglik = acc.loglik.value();
  out.score.set_size(p);
  out.information.set_size(p, p);
  out.event_sums.set_size(p);
  out.integral_x.set_size(p);
  out.integral = acc.integral.value();
  for (std::size_t j = 0; j < p; ++j) {
    out.score[j] = acc.score[j].value();
    out.event_sums[j] = acc.event_sums[j].value();
    out.integral_x[j] = acc.integral_x[j].value();
  }
  for (std::size_t j = 0; j < p * p; ++j) out.information[j] = acc.information[j].value();
  out.stored_dyads = static_cast<double>(network.n_dyads());
  out.rebuilds = static_cast<double>(sums.rebuilds());
  return out;
}

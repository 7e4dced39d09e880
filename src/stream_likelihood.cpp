// stream_likelihood: the replay loop of the streaming fit.
#include "stream_likelihood.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "factorised_sums.h"
#include "ongoing_sums.h"
#include "r_bridge.h"
#include "stream_state.h"
#include "undirected_sums.h"

namespace {

// Sums with a running compensation, so that millions of small terms keep their digits.
struct Compensated {
  double sum = 0, carry = 0;
  void add(double x) {
    const double t = sum + x;
    // The larger operand sets which low bits survive in t, so the lost part is recovered from the
    // smaller one. With sum = 1e16 and x = 1, t rounds back to 1e16 and (sum - t) + x = 1 goes
    // into carry. Reordering this arithmetic, as fast-math options may, would turn the correction
    // into zero.
    carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  double value() const { return sum + carry; }
};

struct Accumulator {
  explicit Accumulator(std::size_t p) : score(p), information(p * p), event_sums(p), integral_x(p) {}
  Compensated loglik, integral;
  std::vector<Compensated> score, information, event_sums, integral_x;
  // Adds a stretch of length weight0 over which the rates are constant. S0 is the total rate, S1
  // and S2 its first and second derivatives in beta, so the log-likelihood and score lose their
  // share while the information gains it.
  void add_moments(double weight0, double S0, const arma::Col<double>& S1, const arma::Mat<double>& S2) {
    loglik.add(-weight0 * S0);
    integral.add(weight0 * S0);
    for (std::size_t i = 0; i < score.size(); ++i) {
      score[i].add(-weight0 * S1[i]);
      integral_x[i].add(weight0 * S1[i]);
    }
    // Both sides run in column-major order, so the flat index i means the same cell (a + b * p) in
    // each.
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
    // Windows are numbered from 1, so the bare window code is refused. With two windows, codes 11
    // and 12 pass, while 13 and 11.5 do not.
    const bool window = k > stream_kind::window && k <= stream_kind::window + model.window_lengths.size() && k == std::floor(k);
    if (!(k == stream_kind::event || k == stream_kind::cut || window || (model.durational && k == stream_kind::end)))
      throw std::invalid_argument(row + ": unknown event kind");
    if (k == stream_kind::cut) continue;
    // The test is written as a negated conjunction so that a NaN actor fails it too. The replay
    // casts these values straight to 0-based indices, which needs whole numbers from 1 up.
    if (!(s >= 1 && s <= n && r >= 1 && r <= n && s == std::floor(s) && r == std::floor(r) && s != r))
      throw std::invalid_argument(row + ": sender and receiver must be two different actors 1.." +
                                  std::to_string(model.n_actors));
  }
}

Stream_totals stream_likelihood(const Stream_model& model, const arma::Mat<double>& events, double history_end,
                                double end_time, const arma::Col<double>& beta, bool ordinal, bool progress,
                                const std::vector<double>& windows, const std::vector<double>& checkpoint,
                                const std::vector<double>& sender_effects,
                                const std::vector<double>& receiver_effects) {
  const std::size_t p = model.columns.size();
  if (beta.n_elem != p) throw std::invalid_argument("beta must have one value per column");
  for (const std::vector<double>* e : {&sender_effects, &receiver_effects})
    if (!e->empty() && e->size() != model.n_actors)
      throw std::invalid_argument("actor effects must have one value per actor");
  Stream_state state(model);
  double restored = -INFINITY;  // the time of the checkpoint the replay starts from
  if (!checkpoint.empty()) {
    // The comparison below is exact, so history_end must be the very value the checkpoint was made
    // at, not a rounded copy.
    restored = state.load(checkpoint);
    if (restored != history_end)
      throw std::invalid_argument("checkpoint: made at time " + std::to_string(restored) +
                                  ", not at the start of the scored time " + std::to_string(history_end));
    if (events.n_rows && events(0, 0) <= restored)
      throw std::invalid_argument("events row 1: at or before the checkpoint's time, which holds it already");
  }
  const Stream_features& features = state.features();
  // Declared after the state because the sums are built on its features and network: locals are
  // destroyed in reverse order, so the sums go first. The end risk is tested before the direction,
  // so it takes the ongoing sums in either kind of network.
  std::unique_ptr<Stream_sums> held;
  if (model.risk == Stream_risk::end)
    held.reset(new Ongoing_sums(features, state.network(), beta, sender_effects, receiver_effects));
  else if (model.directed)
    held.reset(new Factorised_sums(features, state.network(), beta, sender_effects, receiver_effects));
  else
    held.reset(new Undirected_sums(features, state.network(), beta));
  Stream_sums& sums = *held;
  const unsigned int scored_kind = model.risk == Stream_risk::end ? stream_kind::end : stream_kind::event;

  Accumulator acc(p);
  Stream_totals out;
  if (!sender_effects.empty()) out.sender_events.zeros(model.n_actors);
  if (!receiver_effects.empty()) out.receiver_events.zeros(model.n_actors);
  const std::vector<double> measured = features.measurement_times();
  // Measurements up to the checkpoint's time are not applied again. With restored = 10 and times
  // 5, 10, 15, the replay begins at 15; without a checkpoint restored is -Inf and none is skipped.
  std::size_t next_measure = 0;
  while (next_measure < measured.size() && measured[next_measure] <= restored) ++next_measure;
  arma::uword i = 0;
  double t_prev = 0, S0 = 0;
  arma::Col<double> S1(p), x(p);
  arma::Mat<double> S2(p, p);
  bridge::Progress_bar bar(events.n_rows, progress);
  unsigned long points = 0;
  // The scored time: (history_end, end_time], within the windows if given.
  std::vector<std::pair<double, double>> scored;
  if (windows.empty()) scored.emplace_back(history_end, end_time);
  for (std::size_t k = 0; k + 1 < windows.size(); k += 2) {
    // Windows are clipped to the scored time and empty ones dropped. With history_end 3 and
    // end_time 12, the windows (0, 5] and (8, 20] become (3, 5] and (8, 12].
    const double from = std::max(windows[k], history_end), to = std::min(windows[k + 1], end_time);
    if (from < to) scored.emplace_back(from, to);
  }
  std::size_t first_window = 0;  // windows before it ended before the last change point
  // Length of (from, to] in the scored time; whether t is scored.
  auto scored_length = [&](double from, double to) {
    // With scored windows (3, 5] and (8, 12], the stretch from 4 to 10 gives 1 + 2 = 3. The max
    // with 0 covers a window that ended before `from`.
    double length = 0;
    for (std::size_t k = first_window; k < scored.size() && scored[k].first < to; ++k)
      length += std::max(0.0, std::min(to, scored[k].second) - std::max(from, scored[k].first));
    return length;
  };
  auto scored_at = [&](double t) {
    for (std::size_t k = first_window; k < scored.size() && scored[k].first < t; ++k)
      if (t <= scored[k].second) return true;
    return false;
  };
  // The sums follow the network only while scored time lies ahead of the
  // next change point; when it starts again they are summed afresh. They
  // start as the sums of the empty network.
  bool live = !scored.empty() && scored.front().first <= 0;

  // Rates change only at change points, so the integral over a stretch is its length times the
  // current moments. It must run before the changes at t are applied, since both the sums and
  // pairs_at_risk() have to describe the state that held up to t.
  auto integrate_to = [&](double t) {
    const double length = scored_length(t_prev, t);
    if (length <= 0) return;
    if (!ordinal) {
      sums.moments(S0, S1, S2);
      acc.add_moments(length, S0, S1, S2);
      sums.advance(length);
    }
    out.exposure += length * state.pairs_at_risk();
  };

  while (i < events.n_rows || next_measure < measured.size()) {
    // No scored time lies ahead: the rest of the stream adds nothing.
    if (first_window >= scored.size()) break;
    // An exhausted source counts as infinitely late, so the minimum below merges events and
    // measurements in time order and picks whichever is left.
    const double t_event = i < events.n_rows ? events(i, 0) : INFINITY;
    const double t_measure = next_measure < measured.size() ? measured[next_measure] : INFINITY;
    const double t = std::min(t_event, t_measure);
    if (t > end_time) break;
    const bool scored_t = scored_at(t);
    if (!live && (scored_t || scored_length(t_prev, t) > 0)) {
      // The history since the last scored time only built the network: sum once.
      sums.rebuild();
      live = true;
    }
    integrate_to(t);
    // Rows i to last - 1 share the time t and are handled as one batch. When only a measurement
    // falls at t, the batch is empty.
    arma::uword last = i;
    while (last < events.n_rows && events(last, 0) == t) ++last;
    // Events at t are scored on the state just before t.
    if (scored_t) {
      double at_t = 0;
      for (arma::uword k = i; k < last; ++k) {
        // Cuts, window exits and the other kind of a durational event change the state below but
        // add no term of their own here.
        if (events(k, 3) != scored_kind) continue;
        unsigned int s = static_cast<unsigned int>(events(k, 1)) - 1, r = static_cast<unsigned int>(events(k, 2)) - 1;
        if (!model.directed && s > r) std::swap(s, r);  // an undirected pair reads its smaller actor first
        const double eta = sums.covariates_of(s, r, x.memptr());
        acc.loglik.add(eta);
        for (std::size_t j = 0; j < p; ++j) {
          acc.score[j].add(x[j]);
          acc.event_sums[j].add(x[j]);
        }
        // The counts use the actors as the row gives them, before any swap of an undirected pair.
        if (out.sender_events.n_elem) ++out.sender_events[static_cast<arma::uword>(events(k, 1)) - 1];
        if (out.receiver_events.n_elem) ++out.receiver_events[static_cast<arma::uword>(events(k, 2)) - 1];
        ++at_t;
      }
      // Tied events share one risk set, the one just before t. Two events at a total rate of 8
      // subtract 2 * log(8). The information is the rate-weighted covariance of x: with one column
      // and S0 = 4, S1 = 2, S2 = 3, each event adds 3/4 - (2/4)^2 = 0.5.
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
    // Cleared first so that the change lists hold only what happens at t: the rows and then the
    // measurement, which one refresh below takes in together.
    state.clear_changes();
    state.apply_rows(events, i, last);
    if (t == t_measure) {
      ++next_measure;
      state.measure(t);
    }
    if (last > i) bar.tick(last - i);
    i = last;
    t_prev = std::max(t_prev, t);
    while (first_window < scored.size() && scored[first_window].second < t_prev) ++first_window;
    if (live) {
      // Looks ahead to the next change point to decide whether refreshing is worth it. With scored
      // windows (0, 5] and (8, 12], now 6 and next 7, the refresh is skipped. The sums are then
      // stale and the skipped changes are lost to them, so only a rebuild may bring them back into
      // use.
      const double next = std::min(i < events.n_rows ? events(i, 0) : end_time,
                                   next_measure < measured.size() ? measured[next_measure] : end_time);
      live = scored_at(next) || scored_length(t_prev, std::min(next, end_time)) > 0;
      if (live) sums.refresh(state.changed_actors(), state.changed_dyads());
    }
    if (++points % 1024 == 0) bridge::check_interrupt();
  }
  // Covers the stretch after the last change point. It also serves a stream without rows: with
  // history_end above 0 the sums start out not live and are first summed here.
  if (!live && scored_length(t_prev, end_time) > 0) sums.rebuild();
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
  out.stored_dyads = static_cast<double>(state.network().n_dyads());
  out.rebuilds = static_cast<double>(sums.rebuilds());
  // Read after the last integrate_to, so that the final stretch is included.
  sums.sender_integrals(out.sender_integral, out.sender_integral_x);
  sums.receiver_integrals(out.receiver_integral, out.receiver_integral_x);
  sums.dyad_integrals(out.dyad_integral);
  return out;
}

// stream_checkpoint: reading checkpoint values, and the network-only replay that makes checkpoints.
#include "stream_checkpoint.h"

#include <cmath>
#include <stdexcept>

#include "r_bridge.h"
#include "stream_state.h"

// Reads checkpoint values with checks, and makes checkpoints by replaying a stream. The readers
// stack: the index check relies on the whole-number check, which relies on the bounds and
// finiteness check, so a malformed value throws before it is used. The replay merges event rows
// and covariate measurements in time order into one state and saves that state at each requested
// time.
double Checkpoint_reader::get(const char* what) {
  if (at >= size) throw std::invalid_argument(std::string("checkpoint: ends before its ") + what);
  const double x = values[at++];
  if (!std::isfinite(x)) throw std::invalid_argument(std::string("checkpoint: its ") + what + " is not finite");
  return x;
}

double Checkpoint_reader::get_count(const char* what) {
  const double x = get(what);
  // Up to 2^53 a double holds every whole number exactly.
  if (x < 0 || x != std::floor(x) || x > 9007199254740992.0)
    throw std::invalid_argument(std::string("checkpoint: its ") + what + " is not a whole number >= 0");
  return x;
}

unsigned int Checkpoint_reader::get_index(unsigned int below, const char* what) {
  const double x = get_count(what);
  // Compared as a double before the cast, so the cast stays in range; below = 0 rejects every
  // value.
  if (x >= below)
    throw std::invalid_argument(std::string("checkpoint: its ") + what + " is not below " + std::to_string(below));
  return static_cast<unsigned int>(x);
}

std::vector<std::vector<double>> stream_checkpoints(const Stream_model& model, const arma::Mat<double>& events,
                                                    const std::vector<double>& times) {
  // One state serves all the times and only moves forward, hence the strict order.
  for (std::size_t k = 0; k < times.size(); ++k)
    if (!std::isfinite(times[k]) || (k > 0 && times[k] <= times[k - 1]))
      throw std::invalid_argument("times must be finite and strictly ascending");
  Stream_state state(model);
  const std::vector<double> measured = state.features().measurement_times();
  std::vector<std::vector<double>> out;
  arma::uword i = 0;
  std::size_t next_measure = 0;
  unsigned long points = 0;
  for (const double upto : times) {
    for (;;) {
      const double t_event = i < events.n_rows ? events(i, 0) : INFINITY;
      const double t_measure = next_measure < measured.size() ? measured[next_measure] : INFINITY;
      const double t = std::min(t_event, t_measure);
      // With both sources used up t is INFINITY and upto is finite, so the loop ends here.
      if (!(t <= upto)) break;
      arma::uword last = i;
      while (last < events.n_rows && events(last, 0) == t) ++last;
      // As the likelihood's replay: the rows at t, then the measurements at t.
      state.apply_rows(events, i, last);
      if (t == t_measure) {
        ++next_measure;
        state.measure(t);
      }
      // Nothing in this replay reads the recorded changes, so they are dropped at each step.
      state.clear_changes();
      i = last;
      if (++points % 1024 == 0) bridge::check_interrupt();
    }
    out.emplace_back();
    state.save(out.back(), upto);
  }
  return out;
}

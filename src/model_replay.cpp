// model_replay: input checks and settings shared by the preprocessing routines.
#include "model_replay.h"

#include <cstdio>

namespace replay {

namespace {

// The interval writer's passes as consumers: the first counts each dyad's
// snapshots, the second writes them.
class Interval_counter : public Consumer {
public:
  explicit Interval_counter(Interval_writer& writer) : writer(writer) {}
  void after_events(const Step& step) override { writer.count(step.rows, step.time); }

private:
  Interval_writer& writer;
};

class Interval_recorder : public Consumer {
public:
  explicit Interval_recorder(Interval_writer& writer) : writer(writer) {}
  void after_events(const Step& step) override {
    writer.record(step.state.context.current.data, step.rows, step.time);
  }

private:
  Interval_writer& writer;
};

}  // namespace

void clustered(Model_state& m, bool reinit, unsigned int from, unsigned int to, double end_time,
               const Table_allocator& allocate) {
  const unsigned int n_rows = m.context.current.data.n_rows;
  const double time0 = from == 0 ? 0.0 : m.changepoints.at(from - 1);
  const double t_last = to > from ? m.changepoints.at(to - 1) : time0;
  // The closing time is raised to the last change point (NaN means exactly that).
  const double closing = end_time > t_last ? end_time : t_last;
  bridge::Progress_bar bar(std::max(1u, to > from ? 2 * (to - from) : 0u), m.display_progress);
  Interval_writer writer(n_rows, time0);
  // Each pass replays from the same state: the first on a copy, counting
  // intervals; the second on the model, writing them.
  {
    Model_state copy = m;
    Interval_counter counter(writer);
    Driver(copy, {&counter}).replay(from, to, &bar);
  }
  writer.start(m.context.current.data, closing, allocate);
  Interval_recorder recorder(writer);
  Driver(m, {&recorder}).replay(from, to, &bar);
  writer.finish();
  if (reinit) m.context.reinitialize();
}

void with_burn_in(Model_state& m, bool reinit, unsigned int from, unsigned int to, unsigned int start,
                  double end_time, const Table_allocator& allocate) {
  if (start != 0) {
    build(m, from, start);
    from = start;
  }
  if (to == m.events.n_rows) to = m.n_changepoints;
  clustered(m, reinit, from, to, end_time, allocate);
}

unsigned int start_index(const std::vector<double>& changepoints, double start_time) {
  if (!(start_time > 0)) return 0;
  const auto at = std::upper_bound(changepoints.begin(), changepoints.end(), start_time + 1e-10);
  return static_cast<unsigned int>(at - changepoints.begin());
}

}  // namespace replay

// stream_state: the per-row update of the sparse network and the tallies of
// busy actors and interacting dyads.
#include "stream_state.h"

namespace {

bool reads_reverse(const Stream_model& model) {
  for (const Stream_column& c : model.columns)
    if (c.source == Column_source::dyad_history && c.reverse) return true;
  return false;
}

}  // namespace

Stream_state::Stream_state(const Stream_model& m)
    : model(m), net(m.n_actors, m.n_histories(), m.directed), feat(m, net), reverse_columns(reads_reverse(m)) {
  for (const auto& pair : feat.covariate_dyads()) net.ensure(pair.first, pair.second);
}

double Stream_state::pairs_at_risk() const {
  const double n = model.n_actors, per_pair = model.directed ? 1.0 : 0.5;  // undirected: s < r only
  switch (model.risk) {
    case Stream_risk::every: return per_pair * n * (n - 1);
    case Stream_risk::end: return n_interacting;
    case Stream_risk::start:
      if (model.ignore_availability) return per_pair * n * (n - 1) - n_interacting;
      return per_pair * (n - n_busy) * (n - n_busy - 1);
  }
  return 0.0;
}

void Stream_state::apply(unsigned int kind, unsigned int s, unsigned int r) {
  if (kind == stream_kind::cut) return;
  if (kind > stream_kind::window) {
    net.move(kind - stream_kind::window, s, r, -1);
  } else {
    if (kind == stream_kind::event)
      for (unsigned int h = 0; h <= model.n_windows(); ++h) net.move(h, s, r, 1);
    else
      net.move(model.ended_history(), s, r, 1);
    if (model.durational) {
      // A start or an end moves the interactions in progress.
      const bool was_busy[2] = {!feat.available(s), !feat.available(r)};
      const bool was_interacting = feat.interacting(s, r);
      net.move(model.ongoing_history(), s, r, kind == stream_kind::event ? 1 : -1);
      n_busy += (!feat.available(s) - was_busy[0]) + (!feat.available(r) - was_busy[1]);
      n_interacting += feat.interacting(s, r) - was_interacting;
    }
  }
  actors.push_back(s);
  actors.push_back(r);
  dyads.push_back(net.find(s, r));
  if (reverse_columns) dyads.push_back(net.ensure(r, s));
}

void Stream_state::apply_rows(const arma::Mat<double>& events, arma::uword from, arma::uword to) {
  for (arma::uword k = from; k < to; ++k)
    apply(static_cast<unsigned int>(events(k, 3)), static_cast<unsigned int>(events(k, 1)) - 1,
          static_cast<unsigned int>(events(k, 2)) - 1);
}

void Stream_state::measure(double t) {
  if (!feat.measure(t, cov_actors, cov_pairs)) return;
  actors.insert(actors.end(), cov_actors.begin(), cov_actors.end());
  for (const auto& pair : cov_pairs) dyads.push_back(net.ensure(pair.first, pair.second));
}

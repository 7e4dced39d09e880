// stream_state: the per-row update of the sparse network and the tallies of
// busy actors and interacting dyads.
#include "stream_state.h"

#include <stdexcept>

#include "stream_checkpoint.h"

namespace {

const double checkpoint_mark = 5000000000000027.0;  // the first value of every checkpoint; then its format
const double checkpoint_format = 2;

bool reads_reverse(const Stream_model& model) {
  for (const Stream_column& c : model.columns)
    if ((c.source == Column_source::dyad_history && c.reverse) || c.source == Column_source::last_event) return true;
  return false;
}

bool reads_last_event(const Stream_model& model) {
  for (const Stream_column& c : model.columns)
    if (c.source == Column_source::last_event) return true;
  return false;
}

// The network with the shared partners the columns read.
Sparse_network network_for(const Stream_model& model, Network_readers readers) {
  Sparse_network net(model.n_actors, model.n_histories(), model.directed, readers);
  for (const Stream_column& c : model.columns)
    if (c.source == Column_source::shared_partners) net.keep_shared(shared_slot_of(c));
  return net;
}

}  // namespace

Stream_state::Stream_state(const Stream_model& m, Network_readers readers)
    : model(m), net(network_for(m, readers)), feat(m, net),
      // A reader of a few dyads looks the reverse up; what sums over the stored dyads needs it stored.
      reverse_columns(reads_reverse(m) && readers == Network_readers::all_dyads),
      shift_columns(reads_last_event(m)) {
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
  if (kind == stream_kind::event) {
    // Participation shifts move from the last event's actors and dyads to
    // this one's; the first event gives every actor its parts.
    if (shift_columns && net.has_last()) {
      const unsigned int a = net.last_sender(), b = net.last_receiver();
      actors.push_back(a);
      actors.push_back(b);
      dyads.push_back(net.find(a, b));
      dyads.push_back(net.find(b, a));
    } else if (shift_columns) {
      for (unsigned int a = 0; a < model.n_actors; ++a) actors.push_back(a);
    }
    net.set_last(s, r);
  }
  net.take_shared_changes(dyads);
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

// Header: mark, format, time, then what must match the model that reads it.
void Stream_state::save(std::vector<double>& out, double t) const {
  Checkpoint_writer w(out);
  for (const double x : {checkpoint_mark, checkpoint_format, t, static_cast<double>(model.n_actors),
                         static_cast<double>(model.n_histories()), static_cast<double>(model.durational),
                         static_cast<double>(reverse_columns)})
    w.put(x);
  net.save(w);
}

double Stream_state::load(const std::vector<double>& checkpoint) {
  Checkpoint_reader in(checkpoint.data(), checkpoint.size());
  if (checkpoint.size() < 2 || checkpoint[0] != checkpoint_mark || checkpoint[1] != checkpoint_format)
    throw std::invalid_argument("checkpoint: not a checkpoint of a stream replay (or of another version)");
  in.get("mark");
  in.get("format");
  const double t = in.get("time");
  if (t < 0) throw std::invalid_argument("checkpoint: its time is negative");
  if (in.get("number of actors") != model.n_actors || in.get("number of histories") != model.n_histories() ||
      in.get("kind") != model.durational || in.get("stored reverse dyads") != reverse_columns)
    throw std::invalid_argument("checkpoint: made for another model (actors, windows, kind or terms differ)");
  net.load(in);
  if (!in.done()) throw std::invalid_argument("checkpoint: longer than its contents");
  // The tallies of the durational model follow from the interactions in progress.
  n_busy = n_interacting = 0;
  for (unsigned int a = 0; a < model.n_actors; ++a) n_busy += !feat.available(a);
  for (std::size_t d = 0; d < net.n_dyads(); ++d)
    n_interacting += feat.interacting(net.sender(static_cast<std::uint32_t>(d)), net.receiver(static_cast<std::uint32_t>(d)));
  measure(t);
  clear_changes();
  return t;
}

// stream_checkpoint: the sparse state of a replay at a time, saved as one
// vector of doubles, so that a replay of a later time block can start from it
// instead of replaying every earlier event. Each piece of state writes and
// reads its own section (Sparse_network::save/load, Stream_state::save/load);
// a piece of state added there is added to the checkpoint.
#ifndef DYADIX_STREAM_CHECKPOINT_H
#define DYADIX_STREAM_CHECKPOINT_H

#include "dyadix/arma.h"

#include <cstddef>
#include <string>
#include <vector>

#include "stream_model.h"

class Checkpoint_writer {
public:
  explicit Checkpoint_writer(std::vector<double>& out) : out(out) {}
  void put(double x) { out.push_back(x); }

private:
  std::vector<double>& out;
};

// Reads values in order; every malformed value fails (std::invalid_argument)
// with a message that names it.
class Checkpoint_reader {
public:
  Checkpoint_reader(const double* values, std::size_t size) : values(values), size(size) {}
  double get(const char* what);
  double get_count(const char* what);  // a whole number >= 0
  unsigned int get_index(unsigned int below, const char* what);
  bool done() const { return at == size; }
  std::size_t remaining() const { return size - at; }

private:
  const double* values;
  std::size_t size, at = 0;
};

// The state after every row with time <= t and every covariate measurement at
// or before t, for each t of `times` (ascending): one checkpoint per time.
std::vector<std::vector<double>> stream_checkpoints(const Stream_model& model, const arma::Mat<double>& events,
                                                    const std::vector<double>& times);

#endif

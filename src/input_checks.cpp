// input_checks: event matrices, negative times, unknown transformations.
#include "input_checks.h"

#include <cstdio>

#include "r_bridge.h"

namespace {

// Each check hands the first offending entry, counted from 1, to bridge::fail and otherwise
// returns nothing. check_events leaves column count, finite times and kinds to the shared template
// and supplies just the actor test. Negative times are a separate check, so a caller that needs
// both runs both.
const char* const transformation_list[] = {"identity", "log", "bin", "sig", "recip"};

}  // namespace

std::string six_decimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", x);
  return buf;
}

void check_event_times(const arma::Mat<double>& events, const std::string& name) {
  if (events.n_cols == 0) return;
  const double* time = events.memptr();  // column 0; null (not formed from a reference) when empty
  // NaN compares false with 0 and passes here; check_events is what rejects non-finite times.
  for (arma::uword r = 0; r < events.n_rows; ++r)
    if (time[r] < 0)
      bridge::fail(name + ": event times must not be negative, but row " + std::to_string(r + 1) + " has time " +
                   six_decimals(time[r]));
}

void check_transformation_names(const std::vector<std::string>& transformations) {
  for (std::size_t k = 0; k < transformations.size(); ++k) {
    bool known = false;
    for (const char* name : transformation_list) known = known || transformations[k] == name;
    if (!known)
      bridge::fail("transformations: unknown transformation '" + transformations[k] + "' (element " +
                   std::to_string(k + 1) + "); use one of \"identity\", \"log\", \"bin\", \"sig\", \"recip\"");
  }
}

void check_events(const arma::Mat<double>& events, unsigned int n_actors) {
  // The template has already required 4 columns when it calls the lambda, so columns 1 and 2
  // exist.
  check_event_matrix(events, {"The event matrix", "event row", "Event times", "Event kinds"},
                     [&](arma::uword e, const std::string& where) {
                       for (int c = 1; c <= 2; ++c) {
                         const double actor = events(e, c);
                         // With 5 actors, 1 and 5 pass while 0, 2.5, 6 and NaN fail.
                         if (!is_whole(actor) || actor < 1 || actor > n_actors)
                           bridge::fail(std::string(c == 1 ? "Senders" : "Receivers") +
                                        " must be whole numbers between 1 and " + std::to_string(n_actors) +
                                        " (the number of actors)" + where);
                       }
                     });
}

// model_replay: input checks and settings shared by the preprocessing routines.
#include "model_replay.h"

namespace replay {

namespace {

bool whole(double x) { return std::isfinite(x) && x == std::floor(x); }

}  // namespace

void check_events(const arma::Mat<double>& events, unsigned int n_actors) {
  if (events.n_cols < 4)
    bridge::fail("The event matrix needs 4 columns (time, sender, receiver, event kind), got " +
                 std::to_string(events.n_cols));
  for (arma::uword e = 0; e < events.n_rows; ++e) {
    const std::string where = " (event row " + std::to_string(e + 1) + ")";
    if (!std::isfinite(events(e, 0))) bridge::fail("Event times must be finite numbers" + where);
    for (int c = 1; c <= 2; ++c) {
      const double actor = events(e, c);
      if (!whole(actor) || actor < 1 || actor > n_actors)
        bridge::fail(std::string(c == 1 ? "Senders" : "Receivers") + " must be whole numbers between 1 and " +
                     std::to_string(n_actors) + " (the number of actors)" + where);
    }
    const double kind = events(e, 3);
    if (!whole(kind) || kind < 0 || kind > 4e9)
      bridge::fail("Event kinds must be non-negative whole numbers" + where);
  }
}

Rcpp::List window_list(const Rcpp::Nullable<Rcpp::NumericVector>& windows) {
  if (windows.isNull()) return Rcpp::List();
  const Rcpp::NumericVector values(windows.get());
  if (values.size() == 0 || Rf_isNull(values.names())) return Rcpp::List();
  const std::vector<std::string> names = Rcpp::as<std::vector<std::string>>(values.names());
  std::vector<std::string> keys;
  std::vector<double> lengths;
  for (R_xlen_t i = 0; i < values.size(); ++i) {
    const double length = safe_stod(names[i], "parsing window length");
    if (!std::isfinite(values[i]) || std::fabs(values[i]) > 2e9)
      bridge::fail("Window ids (the values of the windows vector) must be finite whole numbers");
    const std::string key = std::to_string(static_cast<int>(values[i]));
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) {
      keys.push_back(key);
      lengths.push_back(length);
    } else {
      lengths[at - keys.begin()] = length;
    }
  }
  Rcpp::List out(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) out[i] = lengths[i];
  out.names() = Rcpp::wrap(keys);
  return out;
}

unsigned int start_index(const std::vector<double>& changepoints, double start_time) {
  if (!(start_time > 0)) return 0;
  const auto at = std::upper_bound(changepoints.begin(), changepoints.end(), start_time + 1e-10);
  return static_cast<unsigned int>(at - changepoints.begin());
}

}  // namespace replay

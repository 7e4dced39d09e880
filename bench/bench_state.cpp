// Benchmark of the dyad state table: cost of one start event's state work
// (both actors made unavailable, intensities of their rows recomputed) against
// one full Rate_state construction, and the table's memory, for 2000 directed
// actors and 10 term columns. Run with `make bench-state`.
// The library header (RcppArmadillo) must come before RInside (Rcpp).
#include "dyad_state.h"
#include "rate_state.h"

#include <RInside.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return pages_resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double mb(double bytes) { return bytes / (1 << 20); }

template <typename T>
double bytes_of(const arma::Col<T>& v) { return static_cast<double>(v.n_elem) * sizeof(T); }

double row_list_bytes(const std::vector<arma::Col<unsigned int>>& lists) {
  double total = 0;
  for (const auto& l : lists) total += bytes_of(l) + sizeof(l);
  return total;
}

double median(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  return x[x.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  RInside embedded_r(argc, argv);
  const unsigned int n = 2000, n_terms = 10, n_events = 2000, n_full = 5;

  const double rss_before = resident_mb();
  Current_Stat table(n, n_terms, true, {});
  const double rss_table = resident_mb();

  std::mt19937 rng(1);
  std::uniform_int_distribution<int> value(0, 5);
  for (unsigned int k = 0; k < n_terms; ++k) {
    double* col = table.data.colptr(7 + k);
    for (arma::uword r = 0; r < table.data.n_rows; ++r) col[r] = value(rng);
  }
  arma::Col<double> beta_start(n_terms), beta_end(n_terms), actor_start(2 * n), actor_end(2 * n);
  std::normal_distribution<double> z(0, 0.1);
  for (auto* v : {&beta_start, &beta_end, &actor_start, &actor_end})
    for (double& x : *v) x = z(rng);

  // Full recomputation of every dyad's intensities.
  std::vector<double> full;
  std::optional<Rate_state> rates;
  for (unsigned int i = 0; i < n_full; ++i) {
    const Clock::time_point start = Clock::now();
    rates.emplace(table, Rate_parameters{beta_start, actor_start, beta_end, actor_end, {-2}, {-1}}, false);
    full.push_back(seconds_since(start));
  }
  const double rss_intensities = resident_mb();

  // One start event: both actors unavailable, then the union of their rows
  // (what the term engine reports) recomputed. Row lists are built beforehand,
  // as the engine hands them over; availability is restored untimed.
  std::uniform_int_distribution<unsigned int> actor(1, n);
  std::vector<unsigned int> rows;
  unsigned int a = 0, b = 0;
  // Draws a random pair (a, b) and sets rows to the union of their rows.
  auto draw_event = [&]() {
    a = actor(rng);
    do b = actor(rng);
    while (b == a);
    const arma::Col<unsigned int>& ra = table.rows_involved[a - 1];
    const arma::Col<unsigned int>& rb = table.rows_involved[b - 1];
    rows.resize(ra.n_elem + rb.n_elem);
    rows.erase(std::set_union(ra.begin(), ra.end(), rb.begin(), rb.end(), rows.begin()), rows.end());
  };
  std::vector<double> event;
  for (unsigned int i = 0; i < n_events; ++i) {
    draw_event();
    const arma::Col<unsigned int> changed(rows);

    const Clock::time_point start = Clock::now();
    table.not_avail(a);
    table.not_avail(b);
    rates->update_rows(changed);
    event.push_back(seconds_since(start));

    table.now_avail(a);
    table.now_avail(b);
  }

  // Memory floor of the same work: only read, once, the event's rows in every
  // per-dyad column it involves (10 term columns, 2 availability columns, 2
  // offsets, 4 predictor/intensity vectors, the combined intensity).
  std::vector<const double*> columns;
  for (unsigned int c = 5; c < table.data.n_cols; ++c) columns.push_back(table.data.colptr(c));
  for (const arma::Col<double>* v : {&rates->start_offset, &rates->end_offset, &rates->eta_start, &rates->eta_end,
                                     &rates->start_intensity, &rates->end_intensity, &rates->combined_intensity})
    columns.push_back(v->memptr());
  std::vector<double> floor_times;
  double sink = 0;
  for (unsigned int i = 0; i < n_events; ++i) {
    draw_event();
    const Clock::time_point start = Clock::now();
    for (const double* col : columns)
      for (unsigned int r : rows) sink += col[r];
    floor_times.push_back(seconds_since(start));
  }

  const double dyads = table.data.n_rows;
  const double data_columns = table.data.n_cols;
  const double data_bytes = dyads * data_columns * sizeof(double);
  const double per_dyad_extra = bytes_of(table.first_actor) + bytes_of(table.second_actor);
  const double intensity_bytes = bytes_of(rates->eta_start) + bytes_of(rates->eta_end) + bytes_of(rates->start_intensity) +
                                 bytes_of(rates->end_intensity) + bytes_of(rates->start_offset) +
                                 bytes_of(rates->end_offset) + bytes_of(rates->combined_intensity);
  const double lists = row_list_bytes(table.rows_from) + row_list_bytes(table.rows_to) + row_list_bytes(table.rows_involved);

  const double full_median = median(full);
  double event_mean = 0;
  for (double t : event) event_mean += t;
  event_mean /= event.size();

  std::printf("dyad state table: n = %u directed actors, %.0f dyads, %u term columns\n", n, dyads, n_terms);
  std::printf("full Rate_state construction: median %.1f ms over %u runs (min %.1f ms)\n", 1e3 * full_median, n_full,
              1e3 * *std::min_element(full.begin(), full.end()));
  std::printf("one start event (not_avail x2 + Rate_state::update_rows on %zu rows): mean %.1f us, median %.1f us"
              " over %u events\n",
              rows.size(), 1e6 * event_mean, 1e6 * median(event), n_events);
  volatile double keep = sink;  // the reads must not be optimised away
  (void)keep;
  std::printf("memory floor (only reading the event's rows once in its %zu per-dyad columns): median %.1f us\n",
              columns.size(), 1e6 * median(floor_times));
  std::printf("ratio full / event: %.0f (mean event), %.0f (median event); target >= 500\n",
              full_median / event_mean, full_median / median(event));
  std::printf("memory by members: data %.1f MB (%.0f columns), status + first/second actor %.1f MB,"
              " intensity vectors %.1f MB, row lists %.1f MB\n",
              mb(data_bytes), data_columns, mb(per_dyad_extra), mb(intensity_bytes), mb(lists));
  const double before_columns = data_bytes;
  const double after_columns = data_bytes + intensity_bytes;
  std::printf("  before intensities: table %.1f MB = %.1f%% over dyads x %.0f columns x 8 bytes (+ row lists)\n",
              mb(data_bytes + per_dyad_extra), 100 * per_dyad_extra / before_columns, data_columns);
  std::printf("  with intensities:   table %.1f MB = %.1f%% over dyads x %.0f columns x 8 bytes (+ row lists)\n",
              mb(after_columns + per_dyad_extra), 100 * per_dyad_extra / after_columns, data_columns + 7);
  std::printf("resident memory: +%.1f MB after construction, +%.1f MB after the Rate_state"
              " (by members: %.1f MB, %.1f MB)\n",
              rss_table - rss_before, rss_intensities - rss_before, mb(data_bytes + per_dyad_extra + lists),
              mb(data_bytes + per_dyad_extra + lists + intensity_bytes));
  return 0;
}

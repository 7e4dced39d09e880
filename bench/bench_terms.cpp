// Benchmark of the term engine: one stream of relational events among actors
// 1..500 replayed through compute_changes for each term family separately, in
// directed networks of 500 and of 1000 actors; reports events per second and
// how the time per event grows with the network. Run with `make bench-terms`;
// build/bench/bench_terms WORD runs only the families whose label contains WORD.
// The library header (RcppArmadillo) must come before RInside (Rcpp).
#include "data_context.h"
#include "term_engine.h"

#include <RInside.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

struct Event {
  unsigned int s, r;
};

struct Family {
  const char* label;
  std::vector<std::string> terms;
  unsigned int n_events;  // replayed events (a prefix of the stream)
  bool skip_involved;     // false: the engine also reports every dyad of both actors
  double bound;           // allowed growth of the time per event from n = 500 to 1000 (0: none)
};

// Seconds spent in compute_changes over the first n_events events, with every
// event recorded in the full history afterwards as the relational loop does.
double replay(const Family& f, unsigned int n, const std::vector<Event>& stream) {
  const unsigned int n_terms = f.terms.size();
  Data_DEM data(n, n_terms, true, f.terms, {}, Window_lengths());
  std::vector<Term_call> functions = change_statistics_generate(f.terms);
  std::vector<arma::Mat<double>> parameters(n_terms);
  std::vector<Transformation> transformations(n_terms, Transformation::identity);
  std::vector<double> times(f.n_events);
  for (unsigned int i = 0; i < f.n_events; ++i) times[i] = i + 1;
  data.set_changepoints(times);
  double seconds = 0;
  std::size_t reported = 0;
  for (unsigned int i = 0; i < f.n_events; ++i) {
    const Clock::time_point start = Clock::now();
    const arma::Col<unsigned int> rows = compute_changes(stream[i].s, stream[i].r, i, 1, data, parameters,
                                                         transformations, functions, f.skip_involved);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    reported += rows.n_elem;
    data.full_history.add_event(stream[i].s, stream[i].r);
    data.current.reset_event(stream[i].s, stream[i].r);
  }
  if (reported == 0 && n_terms > 0 && f.terms[0] != "Intercept") std::printf("(no rows reported)\n");
  return seconds;
}

double median_of_runs(const Family& f, unsigned int n, const std::vector<Event>& stream, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(replay(f, n, stream));
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  RInside embedded_r(argc, argv);
  const unsigned int n_small = 500, n_large = 1000, n_events = 20000;
  const int runs = 3;

  std::mt19937 rng(7);
  std::uniform_int_distribution<unsigned int> actor(1, n_small);
  std::vector<Event> stream(n_events);
  for (Event& e : stream) {
    e.s = actor(rng);
    do e.r = actor(rng);
    while (e.r == e.s);
  }

  const std::vector<Family> families = {
      {"engine only (intercept)", {"Intercept"}, n_events, true, 0},
      {"engine only, every dyad of both actors", {"Intercept"}, n_events, false, 2.5},
      {"degree (4 single-actor terms)",
       {"general_degree_out_sender", "general_degree_out_receiver", "general_degree_in_sender",
        "general_degree_in_receiver"},
       n_events, true, 2.5},
      {"count (4 single-actor terms)",
       {"general_count_out_sender", "general_count_out_receiver", "general_count_in_sender",
        "general_count_in_receiver"},
       n_events, true, 2.5},
      {"degree and count sums", {"general_degree_sum", "general_count_sum"}, n_events, true, 2.5},
      {"degree and count absolute differences", {"general_degree_absdiff", "general_count_absdiff"}, n_events, true,
       2.5},
      {"common partners (OSP, ISP, OTP, ITP)",
       {"general_common_partner_OSP", "general_common_partner_ISP", "general_common_partner_OTP",
        "general_common_partner_ITP"},
       n_events, true, 0},
      {"triangles (OSP, ISP, OTP, ITP)",
       {"general_triangle_OSP", "general_triangle_ISP", "general_triangle_OTP", "general_triangle_ITP"}, n_events,
       true, 0},
      {"inertia and reciprocity", {"inertia", "reciprocity"}, n_events, true, 1.5},
      {"participation shifts psABBA..psABXB", {"psABBA", "psABBY", "psABAY", "psABXA", "psABXB"}, n_events, true, 0},
      {"psABXY (every dyad, 1000 events)", {"psABXY"}, 1000, true, 0},
  };

  std::printf("term engine: %u relational events among actors 1..%u, directed networks of %u and %u actors"
              " (%u and %u dyads); median of %d runs\n\n",
              n_events, n_small, n_small, n_large, n_small * (n_small - 1), n_large * (n_large - 1), runs);
  std::printf("| family | events/s (n = %u) | us/event (n = %u) | us/event (n = %u) | growth | bound |\n", n_small,
              n_small, n_large);
  std::printf("|---|---|---|---|---|---|\n");
  for (const Family& f : families) {
    if (argc > 1 && std::string(f.label).find(argv[1]) == std::string::npos) continue;
    const double small = median_of_runs(f, n_small, stream, runs) / f.n_events;
    const double large = median_of_runs(f, n_large, stream, runs) / f.n_events;
    char bound[32] = "-";
    if (f.bound > 0) std::snprintf(bound, sizeof bound, "%.1fx%s", f.bound, large / small <= f.bound ? "" : " NOT MET");
    std::printf("| %s | %.0f | %.2f | %.2f | %.2fx | %s |\n", f.label, 1 / small, 1e6 * small, 1e6 * large,
                large / small, bound);
    std::fflush(stdout);
  }
  return 0;
}

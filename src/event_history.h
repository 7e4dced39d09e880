// event_history: which pairs of actors have had events, and how many, in one
// stretch of history (ongoing interactions, all events, or one time window).
#ifndef DYADIX_EVENT_HISTORY_H
#define DYADIX_EVENT_HISTORY_H

#include "dyadix/arma.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>

class Hist_Events {
public:
  // partner -> number of recorded events; ordered, so partner lists ascend.
  typedef std::map<unsigned int, unsigned int> Partner_counts;

  // Directed: a -> {b: events a->b}. Undirected: both directions of every pair.
  std::unordered_map<unsigned int, Partner_counts> out_partners;
  // Directed only: b -> {a: events a->b}.
  std::unordered_map<unsigned int, Partner_counts> in_partners;
  unsigned int n_actors;
  bool directed;

  // Every actor 1..n gets an (empty) entry; actor 0 or > n raises std::out_of_range.
  Hist_Events(unsigned int n_actors, bool directed);

  void add_event(unsigned int a, unsigned int b);
  // Removing a pair that is not recorded changes nothing.
  void exclude_event(unsigned int a, unsigned int b);

  double get_count(unsigned int a, unsigned int b) const;
  bool have_interacted(unsigned int a, unsigned int b) const;

  // kind "out" selects the actors a sent to, anything else those that sent to a;
  // ignored when undirected. count_events sums the events instead of partners.
  unsigned int get_degree(unsigned int a, const std::string& kind, bool count_events) const;
  // The same with the side fixed in advance (the engine's per-event lookups).
  enum class Side : unsigned char { out, in };
  unsigned int get_degree(unsigned int a, Side side, bool count_events) const;
  arma::Col<unsigned int> get_partners(unsigned int a, const std::string& kind) const;
  std::set<unsigned int> get_partners_set(unsigned int a, const std::string& kind) const;

  // Shared partners of a and b: "OSP" out/out, "ISP" in/in, "OTP" out of a and
  // in of b, "ITP" in of a and out of b; any other kind as "OSP".
  arma::Col<unsigned int> get_common_partners(unsigned int a, unsigned int b, const std::string& kind) const;
  std::set<unsigned int> get_common_partners_set(unsigned int a, unsigned int b, const std::string& kind) const;

  // The inner map of actor a in one direction (out = true: sent by a).
  const Partner_counts& partners_of(unsigned int a, bool out) const;
};

#endif

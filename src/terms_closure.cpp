// terms_closure: common-partner and triangle terms. A new (or lost) tie s->r
// makes one actor a member of (or drops it from) the shared-partner sets of the
// pairs listed below; only those pairs' rows change.
#include "terms_closure.h"

#include <algorithm>
#include <vector>

#include "data_context.h"

namespace {

// Every variant but plain fixes tie directions. In an undirected network closure_term turns each
// of them into plain.
enum Variant { plain, OSP, ISP, OTP, ITP };
// A triangle term is a common-partner count kept only on tied pairs, so the event's own dyad moves
// too when its tie changes.
enum Family { common_partner, triangle };

Shared_kind kind_of(Variant v) {
  switch (v) {
    case ISP: return Shared_kind::ISP;
    case OTP: return Shared_kind::OTP;
    case ITP: return Shared_kind::ITP;
    // plain lands here as well, so its own-dyad count in closure_term is read as OSP.
    default: return Shared_kind::OSP;
  }
}

// The pairs that gain (or lose) a member of their shared-partner set; the
// plain variant follows the undirected update.
void affected_pairs(Variant v, unsigned int s, unsigned int r, Shared_pair_rule rules[2]) {
  if (v != plain) return shared_pair_rules(kind_of(v), s, r, rules);
  // Partners d of s give the pair (r, d), and partners of r give (s, d). With s = 1, r = 2 and 3 a
  // partner of 1, the pair (2, 3) gains or loses 1 as a shared partner.
  rules[0] = {s, true, r, true};
  rules[1] = {r, true, s, true};
}

// Turns the event into one signed step, applies it to the affected pairs' rows and returns those
// rows sorted without repeats; an empty result means no row moved.
arma::Col<unsigned int> closure_term(TERM_PARAMS, bool current, Variant variant, Family family) {
  (void)time_index;
  if (sender == 0 || receiver == 0) return {};
  const Term_step step = term_step(data, column, sender, receiver, kind, current, !current);
  if (step.delta == 0) return {};
  // Partners and ties are read from the history the step belongs to, so a windowed term counts
  // within its own window.
  const Hist_Events& h = *step.history;
  const Current_Stat& table = data.current;
  // Must come before the first use of variant, since both the own-dyad count and the pair rules
  // depend on it.
  if (!data.directed) variant = plain;
  // Triangles: the tie's own dyad closes one triangle per shared partner.
  std::vector<unsigned int> own;
  if (family == triangle) {
    const double c = h.get_common_partners(sender, receiver, shared_kind_name(kind_of(variant))).n_elem;
    if (c > 0) {
      own.push_back(table.find_from_to(sender, receiver));
      // The own dyad needs its own update because its step differs: with 3 shared partners and a
      // delta of -1 it falls by 3, while each other pair falls by 1.
      apply_update(data, arma::Col<unsigned int>(own), column, step.delta * c, transformation, param);
    }
  }
  std::vector<unsigned int> rows;
  Shared_pair_rule rules[2];
  affected_pairs(variant, sender, receiver, rules);
  for (const Shared_pair_rule& rule : rules) {
    for (const auto& entry : h.partners_of(rule.actor, rule.out)) {
      const unsigned int d = entry.first;
      // Skipping both actors leaves out self-pairs and the event's own dyad, which would otherwise
      // move a second time.
      if (d == sender || d == receiver) continue;
      // The order matters in a directed network, where (a, b) and (b, a) are different rows.
      const unsigned int a = rule.other_first ? rule.other : d, b = rule.other_first ? d : rule.other;
      // A pair's triangle count moves only if the pair itself is tied.
      if (family == triangle && !h.have_interacted(a, b)) continue;
      rows.push_back(table.find_from_to(a, b));
    }
  }
  apply_update(data, arma::Col<unsigned int>(rows), column, step.delta, transformation, param);
  // The own row joins only after the shared update, so it is reported without also taking the
  // single step.
  rows.insert(rows.end(), own.begin(), own.end());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return arma::Col<unsigned int>(rows);
}

}  // namespace

// The expansion passes the parameters on by name, so it relies on the names TERM_PARAMS declares.
#define CLOSURE_TERM(name, current, variant, family)                                                   \
  arma::Col<unsigned int> name(TERM_PARAMS) {                                                          \
    return closure_term(data, param, sender, receiver, time_index, column, transformation, kind, current, \
                        variant, family);                                                               \
  }

CLOSURE_TERM(stat_current_common_partner, true, plain, common_partner)
CLOSURE_TERM(stat_general_common_partner, false, plain, common_partner)
CLOSURE_TERM(stat_current_common_partner_OSP, true, OSP, common_partner)
CLOSURE_TERM(stat_general_common_partner_OSP, false, OSP, common_partner)
CLOSURE_TERM(stat_current_common_partner_ISP, true, ISP, common_partner)
CLOSURE_TERM(stat_general_common_partner_ISP, false, ISP, common_partner)
CLOSURE_TERM(stat_current_common_partner_OTP, true, OTP, common_partner)
CLOSURE_TERM(stat_general_common_partner_OTP, false, OTP, common_partner)
CLOSURE_TERM(stat_current_common_partner_ITP, true, ITP, common_partner)
CLOSURE_TERM(stat_general_common_partner_ITP, false, ITP, common_partner)
CLOSURE_TERM(stat_current_triangle, true, plain, triangle)
CLOSURE_TERM(stat_general_triangle, false, plain, triangle)
CLOSURE_TERM(stat_current_triangle_OSP, true, OSP, triangle)
CLOSURE_TERM(stat_general_triangle_OSP, false, OSP, triangle)
CLOSURE_TERM(stat_current_triangle_ISP, true, ISP, triangle)
CLOSURE_TERM(stat_general_triangle_ISP, false, ISP, triangle)
CLOSURE_TERM(stat_current_triangle_OTP, true, OTP, triangle)
CLOSURE_TERM(stat_general_triangle_OTP, false, OTP, triangle)
CLOSURE_TERM(stat_current_triangle_ITP, true, ITP, triangle)
CLOSURE_TERM(stat_general_triangle_ITP, false, ITP, triangle)

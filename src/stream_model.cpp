// stream_model: reads the declared behaviour of each term into the side of
// the rate it belongs to and the history it is recomputed from.
#include "stream_model.h"

#include <cmath>
#include <stdexcept>

#include "registry.h"
#include "terms_closure.h"

namespace {

// Never returns, so the callers need no else or return after it. `why` is a clause that continues
// the sentence begun with the label.
[[noreturn]] void unsupported(const std::string& label, const std::string& why) {
  throw std::invalid_argument("the term '" + label + "' " + why + ", which method = \"stream\" cannot fit yet; " +
                              "use method = \"table\"");
}

// Side and quantity of the actor-level raw-value rules.
bool actor_rule(Raw_rule rule, Column_side& side, Actor_quantity& quantity) {
  // The rule fixes two separate things: whose value is read and which quantity. degree_in_sender,
  // for instance, is the sender's in-degree. On false neither output is written, so the caller can
  // go on to the next family of rules.
  switch (rule) {
    case Raw_rule::degree_out_sender: side = Column_side::sender; quantity = Actor_quantity::out_degree; return true;
    case Raw_rule::degree_out_receiver: side = Column_side::receiver; quantity = Actor_quantity::out_degree; return true;
    case Raw_rule::degree_in_sender: side = Column_side::sender; quantity = Actor_quantity::in_degree; return true;
    case Raw_rule::degree_in_receiver: side = Column_side::receiver; quantity = Actor_quantity::in_degree; return true;
    case Raw_rule::count_out_sender: side = Column_side::sender; quantity = Actor_quantity::out_count; return true;
    case Raw_rule::count_out_receiver: side = Column_side::receiver; quantity = Actor_quantity::out_count; return true;
    case Raw_rule::count_in_sender: side = Column_side::sender; quantity = Actor_quantity::in_count; return true;
    case Raw_rule::count_in_receiver: side = Column_side::receiver; quantity = Actor_quantity::in_count; return true;
    default: return false;
  }
}

// Like actor_rule, it writes its output only when it returns true, which lets the caller use it as
// a condition in its chain.
bool shift_rule(Raw_rule rule, Shift& shift) {
  switch (rule) {
    case Raw_rule::shift_BA: shift = Shift::BA; return true;
    case Raw_rule::shift_BY: shift = Shift::BY; return true;
    case Raw_rule::shift_AY: shift = Shift::AY; return true;
    case Raw_rule::shift_XA: shift = Shift::XA; return true;
    case Raw_rule::shift_XB: shift = Shift::XB; return true;
    case Raw_rule::shift_XY: shift = Shift::XY; return true;
    default: return false;
  }
}

// The plain shared-partner families follow the undirected update, which in a
// directed network counts no one kind of partner.
bool undirected_update(const Term_call& f) {
  // Compares the function an entry holds rather than the term's name, so the same update
  // registered under another name is recognised as well.
  return f == Term_call(stat_general_common_partner) || f == Term_call(stat_general_triangle) ||
         f == Term_call(stat_current_common_partner) || f == Term_call(stat_current_triangle);
}

}  // namespace

Stream_model stream_model(const Model_spec& spec, const std::vector<unsigned int>& columns,
                          const std::vector<std::string>& roles, bool intercept, Stream_risk risk) {
  // One equality covers both bad pairings: a durational model with risk "every" gives true ==
  // true, and a relational one with "start" or "end" gives false == false.
  if (spec.durational == (risk == Stream_risk::every))
    throw std::invalid_argument("risk must be \"every\" for a relational model, \"start\" or \"end\" for a durational one");
  Stream_model model;
  model.n_actors = spec.n_actors;
  model.directed = spec.directed;
  model.durational = spec.durational;
  model.ignore_availability = spec.ignore_availability;
  model.risk = risk;
  model.covariates = spec.covariates;
  // Must come before the terms are read: a window's number doubles as its history number, and the
  // ended and ongoing histories are numbered after the windows. With two windows they are 3 and 4.
  for (const auto& w : spec.windows) {
    if (w.first != static_cast<int>(model.window_lengths.size()) + 1)
      throw std::invalid_argument("windows must be numbered 1, 2, ... in order");
    model.window_lengths.push_back(w.second);
  }
  if (intercept) {
    // The defaults of Stream_column already describe a constant on the sender side, so only the
    // label is set. Being in the sender's part alone, it enters each dyad's log-rate once.
    Stream_column c;
    c.label = "(Intercept)";
    model.columns.push_back(c);
  }
  for (const unsigned int k : columns) {
    // k indexes the terms and the roles alike, so both lengths are checked.
    if (k >= spec.terms.size() || k >= roles.size()) throw std::invalid_argument("a column names no term");
    const Term_spec& term = spec.terms[k];
    Stream_column c;
    c.label = term.label;
    c.transformation = transformation_from_name(term.transformation);
    c.scale = term.has_scale() ? term.scale : 0;
    // The window is matched by its exact length. With lengths 10 and 30, a term with window 30
    // gets history 2. History 0 means every past event, so it can also serve as the sign that
    // nothing matched.
    if (term.has_window()) {
      for (std::size_t w = 0; w < model.window_lengths.size(); ++w)
        if (model.window_lengths[w] == term.window) c.history = static_cast<unsigned int>(w + 1);
      if (c.history == 0) throw std::invalid_argument("the window of '" + term.label + "' is not among the windows");
    }
    // A negative index marks a term that is not a covariate. Covariate columns are complete here
    // and skip the registry, so the checks on declared behaviour below do not apply to them.
    if (term.covariate >= 0) {
      if (static_cast<std::size_t>(term.covariate) >= model.covariates.size())
        throw std::invalid_argument("the covariate of '" + term.label + "' is missing");
      c.source = Column_source::covariate;
      c.covariate = term.covariate;
      const std::string& role = roles[k];
      // Any role other than "sender" or "receiver", such as "same" or "absdiff", depends on both
      // actors and so becomes dyadic.
      c.side = role == "sender" ? Column_side::sender : role == "receiver" ? Column_side::receiver : Column_side::dyad;
      model.columns.push_back(c);
      continue;
    }
    if (!dyadix::Registry::instance().has(term.family)) unsupported(term.label, "is not a registered term");
    const Term_entry entry = dyadix::Registry::instance().get(term.family);
    const Term_declaration& declared = entry.declaration;
    // Such a value drifts between events, while the replay takes every rate as constant from one
    // change point to the next.
    if (declared.elapsed_time) unsupported(term.label, "moves with elapsed time");
    // A term that writes its values as they are takes no transformation.
    if (!declared.transformed) c.transformation = Transformation::identity;
    if (declared.ongoing) {
      if (!spec.durational) unsupported(term.label, "reads interactions in progress");
      if (term.has_window()) unsupported(term.label, "reads interactions in progress in a window");
      // Set before the rule is matched, so the dyad-history branch below must leave it alone when
      // the term reads interactions in progress.
      c.history = model.ongoing_history();
    }
    if (actor_rule(declared.raw_rule, c.side, c.quantity)) {
      c.source = Column_source::actor_history;
    } else if (declared.raw_rule == Raw_rule::count || declared.raw_rule == Raw_rule::reverse_count) {
      c.source = Column_source::dyad_history;
      c.side = Column_side::dyad;
      c.reverse = declared.raw_rule == Raw_rule::reverse_count;
      // A durational model counts a dyad's past interactions when they end.
      if (spec.durational && !declared.ongoing && !term.has_window()) c.history = model.ended_history();
    } else if (declared.raw_rule == Raw_rule::degree_sum || declared.raw_rule == Raw_rule::count_sum) {
      // f(s) + g(r) splits into a sender and a receiver part; a transformed sum does not.
      if (c.transformation != Transformation::identity)
        unsupported(term.label, "transforms the sum of the two actors' degrees");
      // With identity the sum splits: a sender with out 2 and in 1 and a receiver with out 0 and
      // in 4 give 3 + 4 = 7. A logarithm of 7 is not the sum of the logarithms of 3 and 4.
      c.source = Column_source::actor_history;
      c.side = Column_side::both;
      c.quantity = declared.raw_rule == Raw_rule::degree_sum ? Actor_quantity::out_degree : Actor_quantity::out_count;
      c.out_and_in = true;
    } else if (declared.raw_rule == Raw_rule::degree_absdiff || declared.raw_rule == Raw_rule::count_absdiff) {
      // An absolute difference depends on which actor has more, so it cannot be written as a
      // sender part plus a receiver part.
      unsupported(term.label, "combines the two actors' degrees");
    } else if (shift_rule(declared.raw_rule, c.shift)) {
      // Read off the last event alone, whatever history the term names.
      c.source = Column_source::last_event;
      c.side = Column_side::dyad;
      // Overwrites the window's history and the transformation taken from the term above, since
      // the value is a plain indicator.
      c.history = 0;
      c.transformation = Transformation::identity;
    } else if (declared.raw_rule == Raw_rule::common_partner || declared.raw_rule == Raw_rule::triangle) {
      if (undirected_update(entry.function)) unsupported(term.label, "follows the undirected update in a directed network");
      c.source = Column_source::shared_partners;
      c.side = Column_side::dyad;
      c.shared_kind = declared.shared_kind;
      // Both rules count the same kind of partner; a triangle column keeps the count only where s
      // -> r is itself a tie.
      c.triangle = declared.raw_rule == Raw_rule::triangle;
    } else {
      unsupported(term.label, "has no declared history rule");
    }
    // Shifts, sums of both actors and shared partners are built for ordered pairs.
    if (!spec.directed && (c.source == Column_source::last_event || c.source == Column_source::shared_partners ||
                           c.side == Column_side::both))
      unsupported(term.label, "is fitted in directed networks only");
    // Columns keep the order asked for, after any intercept, and beta, the score and the
    // information are indexed by that order.
    model.columns.push_back(c);
  }
  return model;
}

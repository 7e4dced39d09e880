// terms_degree: degree and count terms. Each event moves an actor's degree or
// count by one step, so a term adds that step to the rows of the actors it moves.
#include "terms_degree.h"

#include <vector>

#include "data_context.h"

namespace {

enum Quantity { degree = true, count = false };
enum Direction { out = true, in = false };
enum Rows { sender_rows = true, receiver_rows = false };

// Out-quantities move with the sender, in-quantities with the receiver; in an
// undirected network the event moves both actors. sender_rows updates the
// dyads whose first actor moved, receiver_rows those whose second actor moved.
arma::Col<unsigned int> single_actor(TERM_PARAMS, bool current, bool is_degree, bool is_out, bool rows_of_sender) {
  (void)time_index;
  if (sender == 0 || receiver == 0) return {};
  const Term_step step = term_step(data, column, sender, receiver, kind, current, is_degree);
  if (step.delta == 0) return {};
  const Current_Stat& table = data.current;
  auto rows_of = [&](unsigned int actor) { return rows_of_sender ? table.find_from(actor) : table.find_to(actor); };
  arma::Col<unsigned int> rows;
  if (data.directed)
    rows = rows_of(is_out ? sender : receiver);
  else
    rows = arma::join_cols(rows_of(sender), rows_of(receiver));
  apply_update(data, rows, column, step.delta, transformation, param);
  return rows;
}

// The actor of a dyad row that is not `actor` (1-based).
unsigned int other_actor(const Current_Stat& table, unsigned int row, unsigned int actor) {
  const unsigned int first = table.first_actor[row] + 1;
  return first == actor ? table.second_actor[row] + 1 : first;
}

// The rows of a list of steps.
arma::Col<unsigned int> rows_of_steps(const std::vector<std::pair<unsigned int, double>>& steps) {
  arma::Col<unsigned int> rows(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) rows[i] = steps[i].first;
  return rows;
}

// a(x) + a(y) for every dyad: the step reaches every dyad of both actors, and
// twice the dyads holding both (the event's own dyad, and its reverse).
arma::Col<unsigned int> sum_of_actors(TERM_PARAMS, bool current, bool is_degree) {
  (void)time_index;
  if (sender == 0 || receiver == 0) return {};
  const Term_step step = term_step(data, column, sender, receiver, kind, current, is_degree);
  if (step.delta == 0) return {};
  const Current_Stat& table = data.current;
  const arma::Col<unsigned int>& of_sender = table.rows_involved[sender - 1];
  const arma::Col<unsigned int>& of_receiver = table.rows_involved[receiver - 1];
  const unsigned int own = table.find_from_to(sender, receiver), reverse = table.find_from_to(receiver, sender);
  std::vector<std::pair<unsigned int, double>> steps;
  steps.reserve(of_sender.n_elem + of_receiver.n_elem);
  for (const unsigned int row : of_sender)
    steps.emplace_back(row, row == own || row == reverse ? 2 * step.delta : step.delta);
  for (const unsigned int row : of_receiver)
    if (row != own && row != reverse) steps.emplace_back(row, step.delta);
  apply_net_updates(data, steps, column, transformation, param);
  return rows_of_steps(steps);
}

// |a(x) - a(y)|: the event moves the out-quantity of both of its actors by the
// step; each other dyad of an actor rises or falls by one depending on which
// side of the gap the moving actor is on. In a directed network the reverse
// dyad is a dyad of both actors and gets both changes.
arma::Col<unsigned int> absdiff_of_actors(TERM_PARAMS, bool current, bool is_degree) {
  (void)time_index;
  if (sender == 0 || receiver == 0) return {};
  const Term_step step = term_step(data, column, sender, receiver, kind, current, is_degree);
  if (step.delta == 0) return {};
  const Current_Stat& table = data.current;
  const Hist_Events& h = *step.history;
  const bool count_events = !is_degree;
  // Each actor's compared value, read from the history once per call.
  std::vector<double> values(table.n_actors + 1, -1);
  auto value = [&](unsigned int x) {
    if (values[x] < 0) values[x] = h.get_degree(x, Hist_Events::Side::out, count_events);
    return values[x];
  };
  auto change = [&](unsigned int actor, unsigned int other) {
    const bool rises = step.delta > 0 ? !(value(actor) < value(other)) : value(actor) <= value(other);
    return rises ? 1.0 : -1.0;
  };
  const unsigned int own = table.find_from_to(sender, receiver);
  const arma::Col<unsigned int>& of_sender = table.rows_involved[sender - 1];
  const arma::Col<unsigned int>& of_receiver = table.rows_involved[receiver - 1];
  std::vector<std::pair<unsigned int, double>> steps;
  steps.reserve(of_sender.n_elem + of_receiver.n_elem);
  for (const unsigned int row : of_sender) {
    if (row == own) continue;
    const unsigned int other = other_actor(table, row, sender);
    steps.emplace_back(row, change(sender, other) + (other == receiver ? change(receiver, sender) : 0.0));
  }
  for (const unsigned int row : of_receiver) {
    const unsigned int other = other_actor(table, row, receiver);
    if (row != own && other != sender) steps.emplace_back(row, change(receiver, other));
  }
  apply_net_updates(data, steps, column, transformation, param);
  // Every dyad of both actors, the own dyad included (its value stays).
  steps.emplace_back(own, 0.0);
  return rows_of_steps(steps);
}

}  // namespace

#define SINGLE_ACTOR_TERM(name, current, quantity, direction, rows)          \
  arma::Col<unsigned int> name(TERM_PARAMS) {                                \
    return single_actor(data, param, sender, receiver, time_index, column,  \
                        transformation, kind, current, quantity, direction, rows); \
  }

SINGLE_ACTOR_TERM(stat_current_degree_out_sender, true, degree, out, sender_rows)
SINGLE_ACTOR_TERM(stat_current_degree_out_receiver, true, degree, out, receiver_rows)
SINGLE_ACTOR_TERM(stat_current_degree_in_sender, true, degree, in, sender_rows)
SINGLE_ACTOR_TERM(stat_current_degree_in_receiver, true, degree, in, receiver_rows)
SINGLE_ACTOR_TERM(stat_current_count_out_sender, true, count, out, sender_rows)
SINGLE_ACTOR_TERM(stat_current_count_out_receiver, true, count, out, receiver_rows)
SINGLE_ACTOR_TERM(stat_current_count_in_sender, true, count, in, sender_rows)
SINGLE_ACTOR_TERM(stat_current_count_in_receiver, true, count, in, receiver_rows)
SINGLE_ACTOR_TERM(stat_general_degree_out_sender, false, degree, out, sender_rows)
SINGLE_ACTOR_TERM(stat_general_degree_out_receiver, false, degree, out, receiver_rows)
SINGLE_ACTOR_TERM(stat_general_degree_in_sender, false, degree, in, sender_rows)
SINGLE_ACTOR_TERM(stat_general_degree_in_receiver, false, degree, in, receiver_rows)
SINGLE_ACTOR_TERM(stat_general_count_out_sender, false, count, out, sender_rows)
SINGLE_ACTOR_TERM(stat_general_count_out_receiver, false, count, out, receiver_rows)
SINGLE_ACTOR_TERM(stat_general_count_in_sender, false, count, in, sender_rows)
SINGLE_ACTOR_TERM(stat_general_count_in_receiver, false, count, in, receiver_rows)

#define TWO_ACTOR_TERM(name, combine, current, quantity)                                     \
  arma::Col<unsigned int> name(TERM_PARAMS) {                                                \
    return combine(data, param, sender, receiver, time_index, column, transformation, kind, \
                   current, quantity);                                                       \
  }

TWO_ACTOR_TERM(stat_current_degree_sum, sum_of_actors, true, degree)
TWO_ACTOR_TERM(stat_current_count_sum, sum_of_actors, true, count)
TWO_ACTOR_TERM(stat_general_degree_sum, sum_of_actors, false, degree)
TWO_ACTOR_TERM(stat_general_count_sum, sum_of_actors, false, count)
TWO_ACTOR_TERM(stat_current_degree_absdiff, absdiff_of_actors, true, degree)
TWO_ACTOR_TERM(stat_current_count_absdiff, absdiff_of_actors, true, count)
TWO_ACTOR_TERM(stat_general_degree_absdiff, absdiff_of_actors, false, degree)
TWO_ACTOR_TERM(stat_general_count_absdiff, absdiff_of_actors, false, count)

// term_record: term descriptions to term records.
#include "term_record.h"

#include <cmath>

#include "dyad_columns.h"

namespace {

// Combines what a term's description chooses (label, window, transformation) with the declaration
// registered for its family into a flat record. The window length is matched to an id first,
// because that id then helps pick the history the term reads. Records keep the order of the
// descriptions, and a term's position fixes its column.
int window_id_of(const Term_spec& term, const Window_lengths& window_lengths) {
  if (!term.has_window()) return -1;
  for (const auto& window : window_lengths)
    if (std::fabs(window.second - term.window) < 1e-6) return window.first;
  return -1;
}

}  // namespace

std::vector<Term_record> resolve_term_records(const std::vector<Term_spec>& terms, const Window_lengths& window_lengths) {
  const auto& registry = dyadix::Registry::instance();
  std::vector<Term_record> records;
  records.reserve(terms.size());
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const Term_spec& spec = terms[k];
    Term_record record;
    record.name = spec.label;
    record.resolved_name = spec.family;
    const Term_entry entry = registry.get(record.resolved_name);
    record.function = entry.function;
    record.column = dyad_col::term(static_cast<unsigned int>(k));
    record.window_given = spec.window_given;
    record.window_length = spec.has_window() ? spec.window : 0;
    record.window_id = window_id_of(spec, window_lengths);
    const Term_declaration& declared = entry.declaration;
    // Ongoing wins even over a matched window. With lengths {0: 5, 1: 7.5}, a window of 7.5 gets
    // id 1 and window history; a window of 9 gets -1 and full history, though window_length still
    // holds 9.
    record.history = declared.ongoing ? Term_history::ongoing
                                      : record.window_id >= 0 ? Term_history::window : Term_history::full;
    record.raw_rule = declared.raw_rule;
    record.shared_kind = shared_kind_name(declared.shared_kind);
    record.transformation = transformation_from_name(spec.transformation);
    record.transformed = declared.transformed;
    record.elapsed_time = declared.elapsed_time;
    records.push_back(std::move(record));
  }
  return records;
}

// term_record: resolution of term names into term records.
#include "term_record.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dyad_columns.h"

namespace {

// Registered names, longest first; equal lengths alphabetically, so
// resolution is reproducible.
std::vector<std::string> registered_names_longest_first() {
  std::vector<std::string> names = dyadix::Registry::instance().names();
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  return names;
}

std::string resolve_name(const std::string& term, const std::vector<std::string>& sorted) {
  if (term.empty()) return "Intercept";
  const auto match = std::find_if(sorted.begin(), sorted.end(),
                                  [&term](const std::string& name) { return term.find(name) != std::string::npos; });
  return match == sorted.end() ? "dyadic_cov" : *match;
}

// The number right after the first "_wt" (decimal, trailing text ignored).
void read_window_suffix(Term_record& record, const std::map<int, double>& window_lengths) {
  const std::size_t at = record.name.find("_wt");
  if (at == std::string::npos) return;
  try {
    record.window_length = std::stod(record.name.substr(at + 3));
    record.window_suffix = Window_suffix::length;
  } catch (const std::invalid_argument&) {
    record.window_suffix = Window_suffix::not_a_number;
    return;
  } catch (const std::out_of_range&) {
    record.window_suffix = Window_suffix::out_of_range;
    return;
  }
  for (const auto& window : window_lengths) {
    if (std::fabs(window.second - record.window_length) < 1e-6) {
      record.window_id = window.first;
      return;
    }
  }
}

}  // namespace

std::vector<Term_record> resolve_term_records(const std::vector<std::string>& names,
                                              const std::map<int, double>& window_lengths) {
  const std::vector<std::string> sorted = registered_names_longest_first();
  const auto& registry = dyadix::Registry::instance();
  std::vector<Term_record> records;
  records.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    Term_record record;
    record.name = names[k];
    record.resolved_name = resolve_name(record.name, sorted);
    const Term_entry entry = registry.get(record.resolved_name);
    record.function = entry.function;
    record.column = dyad_col::term(static_cast<unsigned int>(k));
    record.window_suffix = Window_suffix::none;
    record.window_length = 0;
    record.window_id = -1;
    read_window_suffix(record, window_lengths);
    const Term_declaration& declared = entry.declaration;
    record.history = declared.ongoing ? Term_history::ongoing
                                      : record.window_id >= 0 ? Term_history::window : Term_history::full;
    record.raw_rule = declared.raw_rule;
    record.shared_kind = shared_kind_name(declared.shared_kind);
    record.transformation = Transformation::identity;
    record.transformed = declared.transformed;
    record.elapsed_time = declared.elapsed_time;
    records.push_back(std::move(record));
  }
  return records;
}

// term_names: names of the positional routines to term descriptions.
#include "term_names.h"

#include <algorithm>
#include <stdexcept>

#include "registry.h"

namespace {

// Registered names, longest first; equal lengths alphabetically, so
// resolution is reproducible.
std::vector<std::string> registered_names_longest_first() {
  // Longest first matters because registered names contain one another: "general_degree_sum"
  // contains "degree_sum", and the first match wins in family_of.
  std::vector<std::string> names = dyadix::Registry::instance().names();
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  return names;
}

// Expects names sorted longest first and accepts a match anywhere in the term, so
// "general_degree_sum_wt5" resolves to "general_degree_sum".
std::string family_of(const std::string& term, const std::vector<std::string>& sorted) {
  if (term.empty()) return "Intercept";
  const auto match = std::find_if(sorted.begin(), sorted.end(),
                                  [&term](const std::string& name) { return term.find(name) != std::string::npos; });
  return match == sorted.end() ? "dyadic_cov" : *match;
}

// Parses the number after the first "_wt"; std::stod ignores text behind it, so "inertia_wt30_x"
// gives 30. Failures are recorded rather than thrown, and window keeps its initial value because
// the assignment is never reached.
void read_window_suffix(Term_spec& term) {
  const std::size_t at = term.label.find("_wt");
  if (at == std::string::npos) return;
  try {
    term.window = std::stod(term.label.substr(at + 3));
    term.window_given = Window_given::length;
  } catch (const std::invalid_argument&) {
    term.window_given = Window_given::not_a_number;
  } catch (const std::out_of_range&) {
    term.window_given = Window_given::out_of_range;
  }
}

Term_spec parse(const std::string& name, const std::vector<std::string>& sorted) {
  Term_spec term;
  term.label = name;
  term.family = family_of(name, sorted);
  read_window_suffix(term);
  return term;
}

}  // namespace

Term_spec term_from_name(const std::string& name) { return parse(name, registered_names_longest_first()); }

// Sorts the registry once for all names, unlike repeated calls of term_from_name, and keeps the
// input order, duplicates included.
std::vector<Term_spec> terms_from_names(const std::vector<std::string>& names) {
  const std::vector<std::string> sorted = registered_names_longest_first();
  std::vector<Term_spec> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(parse(name, sorted));
  return out;
}

// term_record: resolution of term names into term records.
#include "term_record.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dyad_columns.h"
#include "terms_dyadic.h"

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The raw-value rule of a term name: the first listed text it contains.
Raw_rule raw_rule_of(const std::string& t) {
  static const std::pair<const char*, Raw_rule> rules[] = {
      {"current_interaction", Raw_rule::stored},
      {"duration", Raw_rule::stored},
      {"inertia", Raw_rule::count},
      {"number_interaction", Raw_rule::count},
      {"reciprocity", Raw_rule::reverse_count},
      {"degree_out_sender", Raw_rule::degree_out_sender},
      {"degree_out_receiver", Raw_rule::degree_out_receiver},
      {"degree_in_sender", Raw_rule::degree_in_sender},
      {"degree_in_receiver", Raw_rule::degree_in_receiver},
      {"degree_sum", Raw_rule::degree_sum},
      {"degree_absdiff", Raw_rule::degree_absdiff},
      {"count_out_sender", Raw_rule::count_out_sender},
      {"count_out_receiver", Raw_rule::count_out_receiver},
      {"count_in_sender", Raw_rule::count_in_sender},
      {"count_in_receiver", Raw_rule::count_in_receiver},
      {"count_sum", Raw_rule::count_sum},
      {"count_absdiff", Raw_rule::count_absdiff},
      {"common_partner", Raw_rule::common_partner},
      {"triangle", Raw_rule::triangle},
  };
  for (const auto& rule : rules)
    if (contains(t, rule.first)) return rule.second;
  return Raw_rule::stored;
}

const char* shared_kind_of(const std::string& t) {
  return contains(t, "_ISP") ? "ISP" : contains(t, "_OTP") ? "OTP" : contains(t, "_ITP") ? "ITP" : "OSP";
}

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

bool is_participation_shift(term_function f) {
  return f == stat_psABBA || f == stat_psABBY || f == stat_psABAY || f == stat_psABXA || f == stat_psABXB ||
         f == stat_psABXY;
}

}  // namespace

Transformation transformation_from_name(const std::string& name) {
  if (name == "identity") return Transformation::identity;
  if (name == "log") return Transformation::log;
  if (name == "bin") return Transformation::bin;
  if (name == "sig") return Transformation::sig;
  if (name == "recip") return Transformation::recip;
  return Transformation::none;
}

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
    record.function = registry.get(record.resolved_name);
    record.column = dyad_col::term(static_cast<unsigned int>(k));
    record.window_suffix = Window_suffix::none;
    record.window_length = 0;
    record.window_id = -1;
    read_window_suffix(record, window_lengths);
    const std::string& resolved = record.resolved_name;
    const bool ongoing = resolved.compare(0, 8, "current_") == 0;
    record.history = ongoing ? Term_history::ongoing
                             : record.window_id >= 0 ? Term_history::window : Term_history::full;
    record.raw_rule = raw_rule_of(resolved);
    record.shared_kind = shared_kind_of(resolved);
    record.transformation = Transformation::identity;
    record.transformed = !is_participation_shift(record.function);
    records.push_back(std::move(record));
  }
  return records;
}

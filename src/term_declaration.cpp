// term_declaration: transformation names, the behaviour read from the name of
// a term registered without a declaration, and checks of C declarations.
#include "term_declaration.h"

#include <stdexcept>
#include <utility>

// Turns two sources into the same Term_declaration: the text of a term's name, or the integer
// fields of a C struct. The name path searches for known substrings and falls back to defaults, so
// it accepts any name, while the C path checks each field and throws before it casts to an enum.
// Those casts need the C++ enumerators and C constants to share numbers, which the assertions here
// check at compile time. Separate helpers translate transformations and shared-partner kinds to
// and from names, and expand a kind into its two pair rules.
static_assert(static_cast<int>(Raw_rule::shift_XY) + 1 == DYADIX_RAW_RULES,
              "raw-value rules and their C constants differ");
static_assert(static_cast<int>(Raw_rule::count_absdiff) == DYADIX_RAW_COUNT_ABSDIFF &&
                  static_cast<int>(Raw_rule::degree_sum) == DYADIX_RAW_DEGREE_SUM &&
                  static_cast<int>(Raw_rule::shift_BA) == DYADIX_RAW_SHIFT_BA,
              "raw-value rules and their C constants differ");
static_assert(static_cast<int>(Shared_kind::ITP) == DYADIX_SHARED_ITP, "shared-partner kinds and their C constants differ");

namespace {

// Indexed by the numeric value of Transformation, so the order here must follow the enumerators.
const std::string transformation_names[] = {"identity", "log", "bin", "sig", "recip", "none"};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The raw-value rule of a name: the first listed text it contains.
Raw_rule raw_rule_of(const std::string& t) {
  // Order matters only for a name holding several of these texts: "inertia_triangle" gives count,
  // because inertia is listed before triangle.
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
      {"psABBA", Raw_rule::shift_BA},
      {"psABBY", Raw_rule::shift_BY},
      {"psABAY", Raw_rule::shift_AY},
      {"psABXA", Raw_rule::shift_XA},
      {"psABXB", Raw_rule::shift_XB},
      {"psABXY", Raw_rule::shift_XY},
  };
  for (const auto& rule : rules)
    if (contains(t, rule.first)) return rule.second;
  // A name with none of the texts is not an error; it reads the stored value.
  return Raw_rule::stored;
}

// Accepts 0 to n - 1; n is the number of legal values, not the largest one.
void check_range(const char* field, int value, int n) {
  if (value < 0 || value >= n)
    throw std::invalid_argument("declaration field '" + std::string(field) + "' is " + std::to_string(value) +
                                ", not one of 0.." + std::to_string(n - 1));
}

void check_flag(const char* field, int value) {
  if (value != 0 && value != 1)
    throw std::invalid_argument("declaration field '" + std::string(field) + "' is " + std::to_string(value) +
                                ", not 0 or 1");
}

}  // namespace

Transformation transformation_from_name(const std::string& name) {
  // "none" is left out of the search because it gets the same result as an unknown name.
  for (int k = 0; k < 5; ++k)
    if (name == transformation_names[k]) return static_cast<Transformation>(k);
  return Transformation::none;
}

const std::string& transformation_name(Transformation transformation) {
  // The reference points into the static array, so it stays valid after the call.
  return transformation_names[static_cast<int>(transformation)];
}

const char* shared_kind_name(Shared_kind kind) {
  switch (kind) {
    case Shared_kind::ISP: return "ISP";
    case Shared_kind::OTP: return "OTP";
    case Shared_kind::ITP: return "ITP";
    default: return "OSP";
  }
}

// Each rule holds the joining actor, whether that actor sends the event with d, the pair's other
// actor, and whether that other actor comes first in X. With s = 3 and r = 7, OTP gives {7, true,
// 3, true} and {3, false, 7, false}. The caller supplies room for two rules.
void shared_pair_rules(Shared_kind kind, unsigned int s, unsigned int r, Shared_pair_rule rules[2]) {
  switch (kind) {
    case Shared_kind::OSP:  // d -> r: r joins X(s, d) and X(d, s)
      rules[0] = {r, false, s, true};
      rules[1] = {r, false, s, false};
      return;
    case Shared_kind::ISP:  // s -> d: s joins X(r, d) and X(d, r)
      rules[0] = {s, true, r, true};
      rules[1] = {s, true, r, false};
      return;
    case Shared_kind::OTP:  // r -> d: r joins X(s, d); d -> s: s joins X(d, r)
      rules[0] = {r, true, s, true};
      rules[1] = {s, false, r, false};
      return;
    case Shared_kind::ITP:  // r -> d: r joins X(d, s); d -> s: s joins X(r, d)
      rules[0] = {r, true, s, false};
      rules[1] = {s, false, r, true};
      return;
  }
}

bool operator==(const Term_declaration& a, const Term_declaration& b) {
  return a.ongoing == b.ongoing && a.raw_rule == b.raw_rule && a.shared_kind == b.shared_kind &&
         a.transformed == b.transformed && a.elapsed_time == b.elapsed_time;
}

Term_declaration declaration_from_name(const std::string& name) {
  Term_declaration d;
  // Only a leading "current_" counts, whereas the other tests match anywhere in the name.
  // "current_common_partner_ITP" becomes ongoing, common_partner and ITP, without elapsed time.
  d.ongoing = name.compare(0, 8, "current_") == 0;
  d.raw_rule = raw_rule_of(name);
  // Without a recognised suffix the kind is OSP, even for terms that involve no shared partners.
  d.shared_kind = contains(name, "_ISP")   ? Shared_kind::ISP
                  : contains(name, "_OTP") ? Shared_kind::OTP
                  : contains(name, "_ITP") ? Shared_kind::ITP
                                           : Shared_kind::OSP;
  d.transformed = true;
  d.elapsed_time = contains(name, "current_interaction");
  return d;
}

Term_declaration declaration_from_c(const dyadix_term_declaration& declared) {
  // All checks come before the casts, so an out-of-range integer never becomes an enum value; the
  // first bad field is the one reported.
  check_range("history", declared.history, 2);
  check_range("raw_rule", declared.raw_rule, DYADIX_RAW_RULES);
  check_range("shared_kind", declared.shared_kind, 4);
  check_flag("transformed", declared.transformed);
  check_flag("elapsed_time", declared.elapsed_time);
  Term_declaration d;
  d.ongoing = declared.history == DYADIX_HISTORY_ONGOING;
  d.raw_rule = static_cast<Raw_rule>(declared.raw_rule);
  d.shared_kind = static_cast<Shared_kind>(declared.shared_kind);
  d.transformed = declared.transformed != 0;
  d.elapsed_time = declared.elapsed_time != 0;
  return d;
}

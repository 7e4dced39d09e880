// covariates: measurement-time parsing.
#include "covariates.h"

#include <cerrno>
#include <cstdlib>

#include "r_bridge.h"

// Trims the blanks around a text and accepts the rest only if strtod consumes all of it without a
// range error; a blank text and a failed conversion each go to bridge::fail with their own
// message.
double safe_stod(const std::string& text, const std::string& context) {
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) bridge::fail("Empty measurement time found for " + context);
  const std::string trimmed = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  const char* begin = trimmed.c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by
  // earlier code would reject a good number.
  errno = 0;
  const double value = std::strtod(begin, &end);
  const char* reason = nullptr;
  if (end == begin || errno == ERANGE)
    reason = "stod";
  else if (*end != '\0')
    reason = "trailing characters";
  if (reason != nullptr)
    bridge::fail("All names of the 'data' list must be numeric" + (context.empty() ? "" : " while " + context) +
                 ": '" + text + "'. (" + reason +
                 "). Please ensure all names in your covariate data list reflect valid numeric measurement times.");
  return value;
}

// term_names: the term-name grammar of the positional routines, where a name
// carries its window ("inertia_wt7.5") and names its family by containing it.
// Only the readers of those routines' arguments (and tests that build a data
// context from names) use it; everything else takes Term_spec.
#ifndef DYADIX_TERM_NAMES_H
#define DYADIX_TERM_NAMES_H

#include <string>
#include <vector>

#include "model_description.h"

// The description of a term given by name: the family is the longest
// registered name occurring in it ("Intercept" for an empty name,
// "dyadic_cov" when none occurs); the window is the number right after the
// first "_wt" (decimal, trailing text ignored). The label is the name.
Term_spec term_from_name(const std::string& name);

std::vector<Term_spec> terms_from_names(const std::vector<std::string>& names);

#endif

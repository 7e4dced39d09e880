// covariates: the measurement times of time-varying covariates, given as
// text (the element names of R's covariate lists, the window names of the
// preprocessing), parsed into numbers.
#ifndef DYADIX_COVARIATES_H
#define DYADIX_COVARIATES_H

#include <string>

// Parses a measurement time (blanks, tabs, CR and LF around it allowed);
// `context` names the caller's activity in the error message.
double safe_stod(const std::string& text, const std::string& context);

#endif

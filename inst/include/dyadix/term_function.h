// dyadix/term_function.h: the signature every term function has, built into
// dyadix or registered by another package.
#ifndef DYADIX_TERM_FUNCTION_H
#define DYADIX_TERM_FUNCTION_H

#include <RcppArmadillo.h>

#include <string>

// The data context handed to every term function (dyad state table,
// histories, time grid); extension packages reach it through dyadix.h.
class Data_DEM;

// Data context, the term's parameter matrix, sender, receiver and time index
// (1-based actors, 0 in a time call), the term's column in the dyad state
// table, transformation name and event kind. Returns the 0-based dyad rows
// whose value it changed.
typedef arma::Col<unsigned int> (*term_function)(Data_DEM& data, arma::Mat<double>& param,
                                                 unsigned int& sender, unsigned int& receiver,
                                                 unsigned int& time_index, unsigned int column,
                                                 std::string transformation, unsigned int kind);

#endif

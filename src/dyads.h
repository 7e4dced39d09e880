// dyads: the fixed enumeration of dyads and the row arithmetic over it.
// Directed: ordered pairs (s, r), s != r, by sender then receiver.
// Undirected: pairs s < r, by s then r. Actors are 1-based, rows 0-based.
#ifndef DYADIX_DYADS_H
#define DYADIX_DYADS_H

#include "dyadix/arma.h"

// Largest network whose n(n-1) dyad count fits in 32 bits.
const unsigned int max_actors = 65536;

arma::Mat<double> combinations_directed(unsigned int n);
arma::Mat<double> combinations_undirected(unsigned int n);

// Rows of the dyads whose first (find_from) or second (find_to) actor is given.
arma::Col<unsigned int> find_from(unsigned int actor, bool directed, unsigned int n);
arma::Col<unsigned int> find_to(unsigned int actor, bool directed, unsigned int n);

// Row of the dyad (from, to); undirected ignores the order of the two actors.
unsigned int find_from_to(unsigned int from, unsigned int to, bool directed, unsigned int n);

#endif

\name{dyad_utilities}
\alias{combinations_directed}
\alias{combinations_undirected}
\alias{find_from}
\alias{find_to}
\title{Dyad enumeration and row lookup}
\description{
Every table with one row per dyad uses one fixed enumeration. Directed: all ordered pairs
(s, r), s != r, by sender then receiver. Undirected: pairs s < r, by s then r.
}
\usage{
combinations_directed(n)
combinations_undirected(n)
find_from(actor, directed, n)
find_to(actor, directed, n)
}
\arguments{
\item{n}{number of actors (at most 65536).}
\item{actor}{an actor, 1..n.}
\item{directed}{whether the network is directed.}
}
\value{
\code{combinations_*}: a two-column matrix of 1-based actor pairs in enumeration order.
\code{find_from}, \code{find_to}: a one-column matrix of the 0-based rows of the dyads whose
first (respectively second) actor is \code{actor}, ascending.
}
\examples{
combinations_directed(3)
find_to(2, TRUE, 3)
}

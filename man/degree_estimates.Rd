\name{degree_estimates}
\alias{get_data_degree}
\alias{update_degree}
\alias{update_degree_directed}
\alias{update_degree_fast}
\title{Fixed-point updates of actor degree parameters}
\description{
One activity parameter per actor (directed: \code{n_nodes} sender parameters followed by
\code{n_nodes} receiver parameters), moved so that each actor's expected number of events
approaches the observed number. Totals are floored at 1e-15 before logarithms.
}
\usage{
get_data_degree(from, to, y, b, n_nodes, directed)
update_degree(data, est_degree, n_nodes, directed = FALSE)
update_degree_directed(data, out_est, in_est, n_nodes)
update_degree_fast(from_v, to_v, event_v, prediction_v, weights, est_degree, n_nodes,
                   directed, sender_side)
}
\arguments{
\item{from, to, from_v, to_v}{senders and receivers of the events, 1..n_nodes.}
\item{y, b}{per-event observed count and exposure.}
\item{n_nodes}{number of actors.}
\item{directed}{whether the network is directed.}
\item{data}{per-dyad table from \code{get_data_degree}: sender, receiver, observed total,
exposure total.}
\item{est_degree}{current parameters. \code{update_degree} on an undirected network also writes
the new values into this vector when it is a double vector.}
\item{out_est, in_est}{current sender and receiver parameters.}
\item{event_v, prediction_v}{per-event observed and predicted counts.}
\item{weights}{per-event weights, or empty for weight 1.}
\item{sender_side}{directed \code{update_degree_fast}: update the sender (\code{TRUE}) or the
receiver half.}
}
\value{
\code{get_data_degree}: matrix with one row per dyad (enumeration of
\code{combinations_directed} or \code{combinations_undirected}) and columns sender, receiver,
summed \code{y}, summed \code{b}.
\code{update_degree}, \code{update_degree_directed}: the new parameters as a one-column matrix.
Undirected updates move each parameter half way to \code{log(observed / expected)}; directed
updates jump to it.
\code{update_degree_fast}: list with element \code{est_degree}.
}
\examples{
d <- get_data_degree(c(1, 2, 3), c(2, 3, 1), c(2, 1, 3), c(1, 1, 1), 3, TRUE)
update_degree_directed(d, rep(0, 3), rep(0, 3), 3)
}

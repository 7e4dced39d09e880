\name{table_utilities}
\alias{do_call_full_cpp}
\alias{topk_indices}
\title{Interval-table assembly and top-k positions}
\description{
\code{do_call_full_cpp} stacks snapshot matrices (columns: time, key, status, event flag,
payload) and returns one row per interval of a key: end, start, key, status, the event flag
of the key's next snapshot, payload; ordered by key then time, zero-length intervals dropped.
\code{topk_indices} returns the 0-based positions of the k largest values, largest first,
equal values by position.
}
\usage{
do_call_full_cpp(snapshots, closing_time)
topk_indices(values, k)
}
\arguments{
\item{snapshots}{list of numeric matrices (or \code{NULL}) with equal column counts.}
\item{closing_time}{end of the last interval of every key.}
\item{values}{numeric vector without NaN.}
\item{k}{number of positions.}
}
\value{A numeric matrix.}
\examples{
do_call_full_cpp(list(cbind(1, 7, 0, 0, 10), cbind(3, 7, 1, 1, 11)), 5)
topk_indices(c(3, 5, 5, 1), 2)
}

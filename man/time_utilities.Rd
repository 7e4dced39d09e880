\name{time_utilities}
\alias{integrate_step_function}
\alias{get_time_offset}
\alias{get_data_time_alt}
\alias{get_union_bounds}
\title{Step-function integrals, slice exposures and segment bounds}
\description{
A step function with K pieces has boundaries \code{b} (piece m runs from \code{b[m-1]} to
\code{b[m]}) and values \code{v}. Piece and slice numbers are 1-based and truncated to whole
numbers.
}
\usage{
integrate_step_function(boundaries, values, t_from, t_to, piece_from, piece_to)
get_time_offset(piece_from, piece_to, t_from, t_to, values, boundaries)
get_data_time_alt(slice_from, slice_to, t_from, t_to, weight, count, n_slices,
                  slice_ends, include_first)
get_union_bounds(pair_id, start, end)
}
\arguments{
\item{boundaries, values}{the step function.}
\item{t_from, t_to}{start and end times (one per row where vectors).}
\item{piece_from, piece_to}{the pieces containing \code{t_from} and \code{t_to}.}
\item{slice_from, slice_to}{the time slices containing \code{t_from} and \code{t_to}.}
\item{weight, count}{per-row exposure weight and event count.}
\item{n_slices}{number of time slices.}
\item{slice_ends}{end time of every slice; slice 1 starts at 0.}
\item{include_first}{whether slice 1 is reported.}
\item{pair_id, start, end}{intervals of each pair.}
}
\value{
\code{integrate_step_function}: the integral from \code{t_from} to \code{t_to}.
\code{get_time_offset}: one-column matrix of the integral of every row.
\code{get_data_time_alt}: matrix of slice number, summed counts and summed weighted exposure.
\code{get_union_bounds}: data frame (pair_id, grid_start, grid_end) of the elementary segments
of the time covered by each pair's intervals, pairs ascending.
}
\examples{
integrate_step_function(c(2, 5), c(1, 10, 100), 1, 6, 1, 3)
get_union_bounds(c(1L, 1L), c(0, 3), c(5, 8))
}

\name{preprocess}
\alias{preprocess}
\alias{preprocess_rem}
\title{Interval tables of durational and relational event streams}
\description{
Replays an event stream change point by change point, keeping every term statistic up to
date, and returns the interval table: one row per dyad and interval on which all its
statistics are constant, ready to be fitted as a Poisson regression with offset
\code{log(end - start)}.
}
\usage{
preprocess(events, terms, covariates, transformations, n_actors, directed = TRUE,
           ignore_availability = FALSE, windows = NULL, start_time = 0,
           closing_time = NA_real_, progress = FALSE)
preprocess_rem(events, terms, covariates, transformations, n_actors, directed = TRUE,
               windows = NULL, start_time = 0, closing_time = NA_real_, progress = FALSE)
}
\arguments{
\item{events}{numeric matrix with columns time, sender, receiver, event kind (durational:
  1 start, 0 end; relational: 1 occurrence; both: 3 cut of every dyad, 10 + j leaves window
  j, other values cut one dyad's interval without an event).}
\item{terms}{character vector of term names, e.g. \code{"inertia"}, \code{"reciprocity"},
  \code{"general_degree_out_sender_wt30"}; an unknown name is a dyadic covariate.}
\item{covariates}{list with one element per term: \code{NULL}, an n x n matrix, or a list
  of matrices named by their measurement times.}
\item{transformations}{one of \code{"identity"}, \code{"log"}, \code{"bin"}, \code{"sig"},
  \code{"recip"} per term.}
\item{n_actors}{number of actors.}
\item{directed}{whether the network is directed.}
\item{ignore_availability}{durational model: when \code{FALSE}, actors in an interaction
  are unavailable for others.}
\item{windows}{\code{NULL} or a numeric vector whose names are window lengths and whose
  values are window ids.}
\item{start_time}{change points up to this time only build history (burn-in).}
\item{closing_time}{end of the last interval of every dyad.}
\item{progress}{show a progress bar.}
}
\value{
A numeric matrix with columns end, start, dyad, status, event indicator, sender, receiver,
availability of sender and receiver, then one column per term.
}
\examples{
events <- rbind(c(1, 1, 2, 1), c(3, 1, 2, 0))
preprocess(events, character(0), list(), character(0), 2, ignore_availability = TRUE,
           closing_time = 5)
}

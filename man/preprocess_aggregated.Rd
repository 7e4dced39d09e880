\name{preprocess_aggregated}
\alias{preprocess_aggregated}
\alias{preprocess_rem_aggregated}
\title{Aggregated interval tables: one row per distinct statistic vector}
\description{
Replays an event stream like \code{\link{preprocess}} and \code{\link{preprocess_rem}}, but
instead of returning one row per dyad and interval it merges, while replaying, all intervals
with the same key and returns one row per key with the total exposure (summed interval
lengths), the number of events and the number of intervals merged. The key is the vector of
term values (equal when bit-equal after the transformation; \code{-0} equals \code{0}); in the
durational model also the risk type; with actor effects also the sender and/or receiver.
Memory grows with the number of distinct keys, not with the number of intervals, so streams
whose interval table would not fit in memory can be fitted exactly.
}
\usage{
preprocess_aggregated(events, terms, covariates, transformations, n_actors,
                      directed = TRUE, ignore_availability = FALSE, windows = NULL,
                      start_time = 0, closing_time = NA_real_, progress = FALSE,
                      sender_effects = FALSE, receiver_effects = FALSE)
preprocess_rem_aggregated(events, terms, covariates, transformations, n_actors,
                          directed = TRUE, windows = NULL, start_time = 0,
                          closing_time = NA_real_, progress = FALSE,
                          sender_effects = FALSE, receiver_effects = FALSE)
}
\arguments{
\item{events, terms, covariates, transformations, n_actors, directed, ignore_availability,
  windows, start_time, closing_time, progress}{as in \code{\link{preprocess}}.}
\item{sender_effects, receiver_effects}{whether the first (sender) and second (receiver)
  actor of the dyad are part of the key, for fits with actor effects.}
}
\details{
An interval counts towards its key when it has positive length. In the durational model a
dyad that is not interacting is at risk of a start (\code{status} 0) when both its actors are
available, an interacting dyad is at risk of an end (\code{status} 1), and a dyad that is not
interacting but has an unavailable actor is at risk of nothing: its intervals are only counted
in \code{unavailable_intervals}. The events of an interval are the events on its dyad at its
end of the kind it is at risk of: occurrences (relational model), starts (status 0) or ends
(status 1); events at the first time point, markers, cuts and window expiries are not events.
A statistic that is \code{NaN} cannot be a key and stops the call with the term's name.

A Poisson regression of \code{events} with offset \code{log(exposure)} on the aggregated rows
has the same coefficients, standard errors, score and information as the regression of the
event counts \eqn{y_i}{y_i} with offset \eqn{\log e_i}{log e_i} on the full interval table.
The log-likelihoods differ by a constant that does not depend on the coefficients:
\deqn{\ell_{full} - \ell_{aggregated} = \sum_i (y_i \log e_i - \log y_i!) - \sum_k (Y_k \log E_k - \log Y_k!)}{%
l_full - l_aggregated = sum_i (y_i log e_i - log y_i!) - sum_k (Y_k log E_k - log Y_k!)}
where \eqn{i} runs over the intervals at risk and \eqn{k} over the keys, with
\eqn{Y_k}{Y_k} and \eqn{E_k}{E_k} the events and exposure of key \eqn{k}.
}
\value{
A list:
\item{table}{numeric matrix, one row per key in order of first appearance: one column per
  term (named by the term), then \code{status} (durational model), \code{sender},
  \code{receiver} (when requested), \code{exposure}, \code{events}, \code{intervals}.}
\item{keys}{number of rows of \code{table}.}
\item{intervals}{number of intervals merged into the table.}
\item{unavailable_intervals, unavailable_events}{intervals (and their events) of dyads at risk
  of nothing, left out.}
\item{bytes}{memory held by the aggregation (keys, sums, hash table, per-dyad state).}
\item{closing_time}{the end of the last intervals.}
\item{interval_log_terms}{for the intervals at risk of a start (or of an occurrence) and of an
  end, \eqn{\sum_i (y_i \log e_i - \log y_i!)}{sum_i (y_i log e_i - log y_i!)}: with it the
  constant above, and so the full table's log-likelihood, is known without the full table.}
}
\examples{
events <- cbind(time = 1:6, sender = c(1, 2, 1, 3, 1, 2), receiver = c(2, 1, 3, 1, 2, 3), kind = 1)
agg <- preprocess_rem_aggregated(events, c("inertia", "reciprocity"), list(NULL, NULL), rep("identity", 2), 3,
                                 closing_time = 7)
agg$table
fit <- glm(events ~ inertia + reciprocity + offset(log(exposure)), family = poisson(),
           data = as.data.frame(agg$table))
}

\name{interval_table}
\alias{interval_table}
\title{The interval table behind a fitted event model}
\description{
Replays the events of a fit and returns its interval table: one row per dyad and
interval on which all the dyad's statistics are constant. The table covers the time the
likelihood covers: from the origin, or from \code{burn_in} for a fit with a burn-in
(every interval is cut there), to the end of observation.
}
\usage{
interval_table(fit, progress = FALSE)
}
\arguments{
\item{fit}{a fit of \code{\link{rem}} or \code{\link{dem}}.}
\item{progress}{show a progress bar.}
}
\value{
A data.frame with columns \code{start}, \code{end} (in the time class of the events),
\code{dyad}, \code{sender}, \code{receiver} (actor labels), \code{status} (1 while the
dyad interacts), \code{sender_available}, \code{receiver_available}, one column per term
(named as its coefficient), then the number of events at the interval's end
(\code{events}; for \code{dem}: \code{starts} and \code{ends}) and \code{exposure}
(the interval's length).
}
\examples{
fit <- rem(~ inertia + reciprocity, classroom, actors = classroom_actors, end_time = 50.92)
tab <- interval_table(fit)
head(tab)
# The interval likelihood is this Poisson regression:
g <- glm(events ~ inertia + reciprocity + offset(log(exposure)), poisson, data = tab)
all.equal(coef(g), coef(fit), tolerance = 1e-6)
}

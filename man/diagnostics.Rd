\name{diagnostics}
\alias{diagnostics}
\alias{residuals.dyadix_fit}
\alias{zph}
\alias{print.dyadix_zph}
\alias{plot.dyadix_zph}
\alias{event_fit}
\alias{plot.dyadix_event_fit}
\alias{gof}
\alias{print.dyadix_gof}
\alias{plot.dyadix_gof}
\title{Diagnostics of fitted event models}
\description{
Residuals of each modelled event, the test that an effect changes over time, the in-sample
fit of each event, and goodness of fit by simulation. Every event is set against the dyads
at risk at its time (the risk set: for a relational model every dyad, for the start rate of
a durational model the dyads not interacting whose actors are available, for its end rate
the ongoing interactions), each weighted by its fitted rate.
}
\usage{
\method{residuals}{dyadix_fit}(object, type = c("schoenfeld", "score", "dfbeta"), rate = NULL, ...)

zph(fit, transform = c("km", "rank", "identity"), rate = NULL)
\method{plot}{dyadix_zph}(x, which = NULL, df = 4, level = 0.95, nsmo = 40, ...)

event_fit(fit, rate = NULL)
\method{plot}{dyadix_event_fit}(x, worst = 10, ...)

gof(fit, nsim = 20, seed = NULL,
    statistics = c("degree", "reciprocity", "inter_event", "terms"),
    max_events = 1e5, progress = FALSE)
\method{plot}{dyadix_gof}(x, ...)
}
\arguments{
\item{object, fit}{a model fitted by \code{\link{rem}} or \code{\link{dem}}.}
\item{type}{\code{"schoenfeld"}: the event's statistics minus their rate-weighted mean over
  the dyads at risk at its time. \code{"score"}: the event's contribution to the score
  (gradient of the log-likelihood); under the ordinal likelihood these are the Schoenfeld
  residuals, under the interval likelihood the event's statistics minus the integrated
  rate-weighted statistics since the previous event time (shared among tied events; the
  stretch after the last event goes to the last one), so that they add up to the score.
  \code{"dfbeta"}: the score residuals times \code{vcov}, the approximate change of the
  coefficients when the event's contribution is left out.}
\item{rate}{for a durational fit, \code{"start"} or \code{"end"}; \code{NULL} gives both
  (residuals, \code{event_fit}); \code{zph} needs one.}
\item{transform}{the function of time the effects may change with: \code{"km"} (one minus
  the left-continuous Kaplan-Meier curve of the rows at risk), \code{"rank"}, \code{"identity"},
  or an R function of the event times (in the stream's internal clock: time since the origin).}
\item{x}{a result of \code{zph}, \code{event_fit} or \code{gof}.}
\item{which}{statistics to plot (names or numbers); all by default.}
\item{df, level, nsmo}{degrees of freedom of the natural-spline smooth, level of the pointwise
  band, number of points the smooth is drawn at.}
\item{worst}{number of worst-explained events to mark.}
\item{nsim}{number of simulated streams.}
\item{seed}{seed of the first simulated stream (stream i uses \code{seed + i - 1}).}
\item{statistics}{the summaries to compare: \code{"degree"} (out- and in-degrees),
  \code{"reciprocity"} (share of answered events), \code{"inter_event"} (inter-event times),
  \code{"terms"} (the model's statistics at the events).}
\item{max_events}{cap on the events of one simulated stream.}
\item{progress}{show a progress bar (sequential runs).}
\item{...}{further graphical arguments, or unused.}
}
\details{
The residuals and the other diagnostics replay the fit's events once and build no interval
table: the replay keeps the sums over the dyads at risk (total rate, rate-weighted statistics
and their cross-products, and for \code{event_fit} the order of the rates) up to date row by
row, so their memory grows with the dyads and their work with the rows each event changes. Intercepts and actor effects are constant over the risk set and have no residual;
actor effects enter the rates.

\code{zph} is the score test of \eqn{\beta + \theta g(t)} against a constant \eqn{\beta},
one statistic at a time and jointly (\code{GLOBAL}), with the information of the
conditional (Breslow) likelihood of each event given its time, as \code{survival::cox.zph}
computes it; on an ordinal fit it equals \code{cox.zph} of the Cox model on the fit's
counting-process table (\code{\link{interval_table}}). On an interval fit the same conditional
information is used. Its \code{y} are the scaled Schoenfeld residuals (the coefficient plus
the residual scaled by the average information per event), whose smooth the plot shows as
the effect over time with a pointwise confidence band. A coefficient per period, rather than
a test, comes from \code{tv(term, breaks = times)} in the formula (see \code{\link{rem}}),
and \code{anova()} compares it with the constant model.

\code{event_fit} gives for every modelled event its dyad's probability among the dyads at
risk (its rate over their total) and its rank among them (1 = the highest rate; ties share
the mid rank).

\code{gof} draws \code{nsim} streams from the fit (over the observation window for the
interval likelihood; as many events as observed for the ordinal likelihood, which has no
time scale) and computes for observed and simulated streams: the actors' out- and
in-degrees (events sent and received, sorted; the degree for undirected networks), the share
of events answering an earlier event of the reverse dyad, the deciles of the inter-event
times (interval likelihood), and the mean of each statistic of the model over the events.
With a \code{future::plan()} other than sequential the streams are drawn in futures. The
plot shows the observed summaries against the 95\% band of the simulated ones.
}
\value{
\code{residuals}: a matrix with one row per modelled event (in time order) and one column per
statistic, with the event times as attribute \code{"time"}; for a durational fit without
\code{rate}, a list of two such matrices. \code{zph}: an object of class \code{"dyadix_zph"}
with \code{table} (chisq, df, p), \code{x} (transformed times), \code{time}, \code{y}
(scaled residuals) and \code{var}. \code{event_fit}: a data.frame (time, sender, receiver,
probability, rank, at_risk; and rate for durational fits). \code{gof}: an object of class
\code{"dyadix_gof"} with the \code{observed} and \code{simulated} summaries.
}
\seealso{\code{\link{rem}}, \code{\link{simulate.dyadix_rem}}}
\examples{
fit <- rem(~ inertia + reciprocity, wtc_calls, actors = wtc_actors, likelihood = "ordinal")
head(residuals(fit))
z <- zph(fit)
z
plot(z)
fit_tv <- update(fit, ~ . - inertia + tv(inertia, breaks = 240))
anova(fit, fit_tv)
head(event_fit(fit))
\donttest{
g <- gof(fit, nsim = 5, seed = 1)
g
plot(g)
}
}

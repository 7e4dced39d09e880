\name{plot.dyadix_rem}
\alias{plot.dyadix_rem}
\alias{plot.dyadix_dem}
\alias{plot.dyadix_fit}
\alias{plot.dyadix_evaluation}
\alias{plot_activity}
\title{Plots of fits, evaluations and event streams}
\description{
Base-graphics plots: the coefficients of a fit with their confidence intervals, recall at
k of a held-out evaluation against its reference model, and the number of events over
time with the activity of the busiest actors.
}
\usage{
\method{plot}{dyadix_fit}(x, level = 0.95, intercept = FALSE, truth = NULL, main = NULL, ...)
\method{plot}{dyadix_evaluation}(x, main = "Recall at k on held-out events", ...)
plot_activity(events, bins = 30, top = 3, main = "Events over time", ...)
}
\arguments{
\item{x}{a fit of \code{\link{rem}} / \code{\link{dem}}, or the result of
  \code{\link{evaluate}}.}
\item{level}{confidence level of the intervals.}
\item{intercept}{also draw the intercept(s).}
\item{truth}{optional named vector of true coefficient values (for simulated data),
  drawn as crosses.}
\item{main}{plot title.}
\item{events}{an event data.frame with a \code{time} column (or \code{start} for one row
  per interaction); for a \code{kind} column only the starts are counted.}
\item{bins}{number of time bins.}
\item{top}{number of busiest actors drawn as separate lines (0: none).}
\item{...}{further graphical parameters for the plot.}
}
\value{The plotted object, invisibly (\code{plot_activity}: the counts per bin).}
\examples{
fit <- rem(~ inertia + reciprocity + psABBA + sender(is_icr), wtc_calls, actors = wtc_actors,
           likelihood = "ordinal")
plot(fit)
plot_activity(classroom, bins = 20)
}

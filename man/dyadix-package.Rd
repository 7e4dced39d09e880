\name{dyadix-package}
\alias{dyadix-package}
\alias{dyadix}
\docType{package}
\title{Relational and Durational Event Models for Timed Network Events}
\description{
A native library keeps degree, count, shared-partner, triangle, participation-shift,
inertia, reciprocity, duration, covariate and windowed statistics of a network up to date
event by event. Observed event streams become interval tables for Poisson regression;
fitted models simulate event streams and score held-out events.
}
\details{
Models are fitted by \code{\link{rem}()} (instantaneous events) and \code{\link{dem}()}
(interactions that start and end). \code{\link{dyadix_statistics}} lists and defines every
statistic a formula may name.
}
\keyword{package}

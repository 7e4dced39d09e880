\name{fixef}
\alias{fixef}
\alias{fixef.dyadix_fit}
\alias{print.dyadix_fixef}
\title{Actor fixed effects of a fitted event model}
\description{
The sender and receiver fixed effects of a fit of \code{\link{rem}} or \code{\link{dem}}
with \code{effects}, with their standard errors.
}
\usage{
fixef(object, ...)
\method{fixef}{dyadix_fit}(object, ...)
\method{print}{dyadix_fixef}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
\item{object}{a fit of \code{rem()} or \code{dem()} with \code{effects} other than
  \code{"none"}.}
\item{x}{the result of \code{fixef()}.}
\item{digits}{significant digits shown.}
\item{...}{unused.}
}
\details{
The actor effects are estimated with the coefficients in one Poisson likelihood
(without dummy columns); their standard errors come from the inverse of the full
information matrix of coefficients and actor effects at the estimate, so they equal
those of \code{glm(events ~ 0 + terms + factor(sender) + offset(log(exposure)),
poisson)} on the \code{\link{interval_table}} without the rows of the actors that left
the fit.

An actor without an event as sender (receiver) in a rate model has no finite sender
(receiver) effect: the likelihood rises as the effect falls towards \code{-Inf}. Its
dyads leave that rate model's risk set when the model is fitted (a message names the
actors), as \pkg{fixest} removes fixed-effect groups whose outcomes are all 0; the
other parameters are estimated exactly. Such an actor's estimate and standard error
are \code{NA}, and it does not count in the degrees of freedom. An actor that is
never at risk in a role (e.g. in the end model of \code{dem()}, a sender who never
starts an interaction) is \code{NA} too. Held-out events and simulations of the fit
give these actors rate 0 in that role: \code{predict(type = "loglik")} scores their
events \code{-Inf}.

With both sender and receiver effects one effect is not identified: the receiver
effects are relative to the reference receiver, the first actor (in actor order) with
an event as receiver, whose effect is 0 with standard error \code{NA}; the sender
effects then carry the level of the rates. With one side only, its effects carry the
level (the intercept is absorbed).
}
\value{
An object of class \code{"dyadix_fixef"}. For \code{rem()} a list with one data.frame
per side (\code{sender}, \code{receiver}, as fitted), for \code{dem()} a list of such
lists per rate model (\code{start}, \code{end}). Each data.frame has one row per actor
with columns \code{actor} (the label), \code{estimate} and \code{std.error}, and
attributes \code{side}, \code{dropped} (labels of the actors without an event in that
role) and, for the receiver effects of a fit with both, \code{reference} (the label of
the reference receiver). It prints as one table per side. A fit without actor effects
is an error.
}
\seealso{\code{\link{rem}}, \code{\link{dyadix-methods}} (\code{summary(fit, fixef =
  TRUE)} shows the tables with the coefficients).}
\examples{
fit <- rem(~ inertia + reciprocity, classroom, end_time = 50.92, effects = "sender")
fe <- fixef(fit)
fe
head(fe$sender)
summary(fit, fixef = TRUE)
}

\name{dyadix-methods}
\alias{dyadix-methods}
\alias{print.dyadix_rem}
\alias{print.dyadix_dem}
\alias{summary.dyadix_rem}
\alias{summary.dyadix_dem}
\alias{print.summary.dyadix}
\alias{coef.dyadix_rem}
\alias{coef.dyadix_dem}
\alias{vcov.dyadix_rem}
\alias{vcov.dyadix_dem}
\alias{confint.dyadix_rem}
\alias{confint.dyadix_dem}
\alias{logLik.dyadix_rem}
\alias{logLik.dyadix_dem}
\alias{nobs.dyadix_rem}
\alias{nobs.dyadix_dem}
\alias{update.dyadix_rem}
\alias{update.dyadix_dem}
\alias{anova.dyadix_rem}
\alias{anova.dyadix_dem}
\alias{formula.dyadix_rem}
\alias{formula.dyadix_dem}
\title{Methods for fitted event models}
\description{
Standard methods for fits of \code{\link{rem}} and \code{\link{dem}}.
}
\usage{
\method{print}{dyadix_rem}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{dyadix_rem}(object, fixef = FALSE, ...)
\method{print}{summary.dyadix}(x, digits = max(3L, getOption("digits") - 3L),
      signif.stars = getOption("show.signif.stars"), ...)
\method{coef}{dyadix_rem}(object, ...)
\method{vcov}{dyadix_rem}(object, ...)
\method{confint}{dyadix_rem}(object, parm, level = 0.95, ...)
\method{logLik}{dyadix_rem}(object, ...)
\method{nobs}{dyadix_rem}(object, ...)
\method{update}{dyadix_rem}(object, formula., ..., evaluate = TRUE)
\method{update}{dyadix_dem}(object, start, end, ..., evaluate = TRUE)
\method{anova}{dyadix_rem}(object, ...)
\method{formula}{dyadix_rem}(x, ...)
}
\arguments{
\item{x, object}{a fit of \code{rem()} or \code{dem()} (the \code{dyadix_dem} methods
  take the same arguments as the \code{dyadix_rem} ones).}
\item{fixef}{\code{summary}: if \code{TRUE}, also show the actor fixed effects with
  their standard errors (as \code{\link{fixef}} gives them).}
\item{digits, signif.stars}{printing options.}
\item{parm}{names or positions of coefficients.}
\item{level}{confidence level of the Wald intervals.}
\item{formula., start, end}{changes to the formula(s), as in
  \code{\link[stats]{update.formula}}.}
\item{evaluate}{if \code{FALSE}, return the updated call.}
\item{...}{\code{update}: other arguments of the call to replace; \code{anova}: further
  fits; otherwise unused.}
}
\details{
\code{summary} gives the coefficient table (estimate, standard error from the inverse
Fisher information, z value, p value) of each rate model, the log-likelihood, AIC, BIC,
and the numbers of events, actors, dyads and intervals; the actor fixed effects only
when asked (\code{fixef = TRUE}). \code{logLik} carries the number
of free parameters (estimable actor effects included) as \code{df} and the number of modelled
events as \code{nobs}, so \code{AIC} and \code{BIC} work. \code{anova} compares nested
fits on the same events by likelihood-ratio tests.
}
\examples{
f1 <- rem(~ inertia, wtc_calls, actors = wtc_actors, likelihood = "ordinal")
f2 <- update(f1, ~ . + reciprocity + psABBA)
f2
confint(f2)
c(AIC(f2), BIC(f2), nobs(f2))
anova(f1, f2)
}

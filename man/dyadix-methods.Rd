\name{dyadix-methods}
\alias{dyadix-methods}
\alias{print.dyadix_fit}
\alias{summary.dyadix_fit}
\alias{print.summary.dyadix}
\alias{coef.summary.dyadix}
\alias{coef.dyadix_fit}
\alias{vcov.dyadix_fit}
\alias{confint.dyadix_fit}
\alias{logLik.dyadix_fit}
\alias{deviance.dyadix_fit}
\alias{extractAIC.dyadix_fit}
\alias{nobs.dyadix_fit}
\alias{update.dyadix_rem}
\alias{update.dyadix_dem}
\alias{anova.dyadix_fit}
\alias{drop1.dyadix_fit}
\alias{formula.dyadix_fit}
\alias{terms.dyadix_fit}
\alias{model.matrix.dyadix_fit}
\alias{model.frame.dyadix_fit}
\alias{fitted.dyadix_fit}
\alias{tidy.dyadix_fit}
\alias{glance.dyadix_fit}
\alias{tidy}
\alias{glance}
\alias{dyadix_fit}
\title{Methods for fitted event models}
\description{
Standard methods for fits of \code{\link{rem}} and \code{\link{dem}}, which have class
\code{c("dyadix_rem", "dyadix_fit")} or \code{c("dyadix_dem", "dyadix_fit")}.
}
\usage{
\method{print}{dyadix_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{dyadix_fit}(object, fixef = FALSE, ...)
\method{print}{summary.dyadix}(x, digits = max(3L, getOption("digits") - 3L),
      signif.stars = getOption("show.signif.stars"), ...)
\method{coef}{summary.dyadix}(object, ...)
\method{coef}{dyadix_fit}(object, ...)
\method{vcov}{dyadix_fit}(object, ...)
\method{confint}{dyadix_fit}(object, parm, level = 0.95, ...)
\method{logLik}{dyadix_fit}(object, ...)
\method{deviance}{dyadix_fit}(object, ...)
\method{extractAIC}{dyadix_fit}(fit, scale = 0, k = 2, ...)
\method{nobs}{dyadix_fit}(object, ...)
\method{update}{dyadix_rem}(object, formula., ..., evaluate = TRUE)
\method{update}{dyadix_dem}(object, start, end, ..., evaluate = TRUE)
\method{anova}{dyadix_fit}(object, ...)
\method{drop1}{dyadix_fit}(object, scope, scale = 0, test = c("Chisq", "none"), k = 2,
      trace = FALSE, ...)
\method{formula}{dyadix_fit}(x, ...)
\method{terms}{dyadix_fit}(x, part = NULL, ...)
\method{model.matrix}{dyadix_fit}(object, part = NULL, ...)
\method{model.frame}{dyadix_fit}(formula, ...)
\method{fitted}{dyadix_fit}(object, ...)
\method{tidy}{dyadix_fit}(x, conf.int = FALSE, conf.level = 0.95, ...)
\method{glance}{dyadix_fit}(x, ...)
}
\arguments{
\item{x, object, fit, formula}{a fit of \code{rem()} or \code{dem()}; for
  \code{coef} and \code{print} also its summary.}
\item{fixef}{\code{summary}: if \code{TRUE}, also show the actor fixed effects with
  their standard errors (as \code{\link{fixef}} gives them).}
\item{digits, signif.stars}{printing options.}
\item{parm}{names or positions of coefficients.}
\item{level, conf.level}{confidence level of the Wald intervals.}
\item{formula., start, end}{changes to the formula(s), as in
  \code{\link[stats]{update.formula}}; \code{. ~ . + x} works like \code{~ . + x}.}
\item{evaluate}{if \code{FALSE}, return the updated call.}
\item{scope}{\code{drop1}: the terms to drop, as the formula writes them (for
  \code{dem} fits prefixed \code{"start:"} or \code{"end:"}), or a formula of them;
  default all.}
\item{scale, trace}{accepted for \code{\link[stats]{step}}; not used.}
\item{test}{\code{"Chisq"} adds the likelihood-ratio test of each deletion.}
\item{k}{penalty per parameter of the AIC.}
\item{part}{for \code{dem} fits, \code{"start"} or \code{"end"}: the rate model; by
  default a list of both.}
\item{conf.int}{add the columns \code{conf.low} and \code{conf.high}.}
\item{...}{\code{update}: other arguments of the call to replace (kept as written in
  the call); \code{anova}: further fits; otherwise unused.}
}
\details{
\code{summary} gives the coefficient table (estimate, standard error from the inverse
Fisher information, z value, p value) of each rate model, the log-likelihood, AIC, BIC,
and the numbers of events, actors, dyads and intervals; the actor fixed effects only
when asked (\code{fixef = TRUE}); \code{coef(summary(fit))} is one
matrix of them with the row names of \code{coef(fit)}. \code{logLik} (see
\code{\link{rem}}, Details, for what it is) carries the number of free parameters (actor
effects included) as \code{df} and the number of modelled events as \code{nobs}, so
\code{AIC} and \code{BIC} work; \code{deviance} is \code{-2 logLik} and
\code{extractAIC} gives the degrees of freedom and the AIC, so \code{step} works for
relational fits.

\code{anova} with several fits compares nested fits on the same events by
likelihood-ratio tests; with one fit it adds the terms one at a time in formula order
(for \code{dem}: the start model's, then the end model's) from the model without terms
(the intercepts and actor effects only; for the ordinal likelihood every dyad at risk
equally likely), as \code{anova.glm(test = "Chisq")}. \code{drop1} refits the model
without each term and gives its deviance, AIC and likelihood-ratio test. These refits
replay the stream once more each.

\code{terms} and \code{model.matrix} give for a \code{dem} fit a list over the start and
the end model, or the one named by \code{part}. \code{model.matrix} is the design behind
the fit: the interval table's columns of the model's statistics (and the intercept) on
the rows at risk of the rate model, one row per dyad and interval (the fit itself may
use these rows merged by their statistics). \code{model.frame} is the
\code{\link{interval_table}}. Linear predictors and rates at the training events come
from \code{predict(fit)} (see \code{\link{predict.dyadix_rem}}); the residuals of each
event are described in \code{\link{diagnostics}}; \code{fitted} has no meaning for event
streams and stops with an error saying so.

\code{tidy} and \code{glance} are the generics of the \pkg{generics} package (as in
\pkg{broom}): a data.frame with \code{term}, \code{estimate}, \code{std.error},
\code{statistic}, \code{p.value} (and \code{conf.low}, \code{conf.high}), and one row of
\code{logLik}, \code{AIC}, \code{BIC}, \code{deviance}, \code{df}, \code{nobs},
\code{likelihood}, \code{converged}, \code{iterations}.
}
\examples{
f1 <- rem(~ inertia, wtc_calls, actors = wtc_actors, likelihood = "ordinal")
f2 <- update(f1, ~ . + reciprocity + psABBA)
f2
confint(f2)
c(AIC(f2), BIC(f2), nobs(f2))
anova(f1, f2)
anova(f2)
drop1(f2)
coef(summary(f2))
tidy(f2, conf.int = TRUE)
}

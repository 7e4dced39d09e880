\name{sampled_table}
\alias{sampled_table}
\alias{replicate_estimates}
\title{The sampled risk sets behind a case-control fit}
\description{
\code{sampled_table()} draws again the case-control rows of a fit of \code{\link{rem}} or
\code{\link{dem}} with \code{controls} (the same rows, fixed by the fit's seed), so that
they can be fitted with \code{survival::clogit} or any other tool;
\code{replicate_estimates()} gives the estimates of each replicate.
}
\usage{
sampled_table(fit, progress = FALSE)
replicate_estimates(fit)
}
\arguments{
\item{fit}{a fit of \code{\link{rem}} or \code{\link{dem}} with \code{controls}.}
\item{progress}{show a progress bar.}
}
\value{
\code{sampled_table()}: a data.frame with one row per case or control: \code{replicate},
\code{stratum} (the sampled event, or the stretch of time without an event, that the row
belongs to), \code{time} (in the time class of the events), \code{sender},
\code{receiver} (actor labels), \code{case} (1 for the event's dyad), \code{weight}
(the row's inverse inclusion probability: \eqn{1/p} for a case, \eqn{(K - 1)/(m p)} for a
control of an event, \eqn{K/(m p)} for a control of a stretch, \eqn{K} dyads at risk and
\eqn{m} drawn; with stratified controls the same within the control's group), \code{span} (the length of time the stratum stands for), \code{at_risk}
(\eqn{K}), \code{group} (with stratified controls 1 for a dyad with a past event, 0
without; else 0), \code{set_weight} (the row's weight in its sampled risk set: \eqn{n_g}
over the rows drawn from its group, the case included; \eqn{K / (m + 1)} without strata,
where it cancels; the ordinal fit is the conditional logit with offset
\code{log(set_weight)}), then one column per coefficient of the sampled rate. For \code{dem} a first
column \code{rate} names the rate ("start"). Stretches without an event appear for the
interval likelihood only.

\code{replicate_estimates()}: a matrix with one row per replicate and one column per
sampled coefficient.
}
\seealso{\code{\link{rem}} (section Sampled risk sets), \code{\link{interval_table}}.}
\examples{
fit <- rem(~ inertia + reciprocity, classroom, actors = classroom_actors, end_time = 50.92,
           likelihood = "ordinal", controls = 10, replicates = 5, seed = 1)
summary(fit)
tab <- sampled_table(fit)
head(tab)
replicate_estimates(fit)
if (requireNamespace("survival", quietly = TRUE)) {
  # The first replicate's fit is the conditional logit stratified by event.
  strata <- survival::strata
  one <- tab[tab$replicate == 1, ]
  cl <- survival::coxph(survival::Surv(rep(1, nrow(one)), case) ~ inertia + reciprocity +
                          strata(stratum), data = one, ties = "breslow")
  all.equal(unname(coef(cl)), unname(replicate_estimates(fit)[1, ]), tolerance = 1e-6)
}
}

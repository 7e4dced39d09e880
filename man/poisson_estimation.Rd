\name{poisson_estimation}
\alias{eval_llh_pois}
\alias{eval_llh_pois_log}
\alias{calc_llh_scaled}
\alias{gd_step_halfing}
\alias{gd_estimation}
\alias{update_core_cpp}
\title{Poisson log-likelihoods, gradient ascent and the core Newton step}
\description{
Tools for fitting an interval table as a Poisson regression with log link, rate
\code{exp(X \%*\% beta + offset)}. Log-likelihoods leave out the constant \code{-log(y!)}.
}
\usage{
eval_llh_pois(y, lambda, weights = numeric(0))
eval_llh_pois_log(y, eta, weights = numeric(0))
calc_llh_scaled(hazard, rate, is_event, block)
gd_step_halfing(X, y, beta, offset, c)
gd_estimation(X, y, beta, offset, max_iter, step_size, tol, c)
update_core_cpp(X, y, mu, beta, idx, offset, weights = numeric(0))
}
\arguments{
\item{y}{observed counts, one per row.}
\item{lambda, eta}{rates, or log-rates, one per row.}
\item{weights}{row weights; used only when there is one per row.}
\item{hazard, rate}{per-row integrated rate and rate of an event sequence.}
\item{is_event}{integer vector, 1 on the row of an observed event.}
\item{block}{integer vector of block ids; consecutive rows with equal ids form a block,
closed early by an event row.}
\item{X}{design matrix, one row per observation.}
\item{beta}{coefficients, one per column of \code{X} (start values for \code{gd_estimation}).}
\item{offset}{added to the linear predictor, one per row.}
\item{c}{acceptance constant of step halving: a step t must raise the log-likelihood by more
than \code{c * t^2 * sum(g^2)}.}
\item{max_iter}{largest number of iterations (at least 1).}
\item{step_size}{fixed step on the mean score; the value 10 selects step halving instead.}
\item{tol}{the iteration stops when the coefficient change has Euclidean norm below \code{tol}.}
\item{mu}{current fitted means, one per row.}
\item{idx}{0-based column numbers of the coefficients to update.}
}
\value{
\code{eval_llh_pois}, \code{eval_llh_pois_log}, \code{calc_llh_scaled}: one number (\code{-Inf}
when a positive count or an event meets a rate that is not positive).
\code{gd_step_halfing}, \code{update_core_cpp}: the new coefficients as a one-column matrix,
unchanged when no step improves the log-likelihood.
\code{gd_estimation}: list of \code{coef} (final coefficients), \code{llh} (log-likelihood
after each iteration) and \code{coef_hist} (coefficients after each iteration, one row each).
}
\examples{
X <- cbind(1, c(0.5, -1, 2, 0))
y <- c(1, 0, 4, 1)
fit <- gd_estimation(X, y, c(0, 0), rep(0, 4), 500, 10, 1e-10, 0)
eval_llh_pois(y, exp(X \%*\% fit$coef))
}

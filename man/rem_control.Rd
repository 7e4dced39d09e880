\name{rem_control}
\alias{rem_control}
\title{Fit settings of rem() and dem()}
\description{
Settings of the damped Newton iteration that fits \code{\link{rem}} and \code{\link{dem}}
models, checked when they are made. Pass the result (or a list of the same settings, such
as \code{list(maxit = 200)}) as the \code{control} argument.
}
\usage{
rem_control(tol = 1e-9, maxit = 100, trace = FALSE)
}
\arguments{
\item{tol}{convergence tolerance, a positive number: the iteration stops when the Newton
  decrement (the gain in log-likelihood the next full step promises, times two) is at
  most \code{tol * (|log-likelihood| + 1)}.}
\item{maxit}{the most Newton steps, a whole number of at least 1. A fit that needs more
  warns that it did not converge; raise \code{maxit} then.}
\item{trace}{\code{TRUE} prints one line per Newton step (log-likelihood, decrement,
  step length).}
}
\value{
A list with the elements \code{tol}, \code{maxit} (an integer) and \code{trace}.
}
\seealso{\code{\link{rem}}, \code{\link[stats]{glm.control}}}
\examples{
rem_control(maxit = 200)
fit <- rem(~ inertia + reciprocity, classroom, actors = classroom_actors, end_time = 50.92,
           control = rem_control(tol = 1e-10, trace = TRUE))
}

\name{simulate.dyadix_rem}
\alias{simulate.dyadix_rem}
\alias{simulate.dyadix_dem}
\alias{simulate.dyadix_fit}
\alias{simulate_rem}
\alias{simulate_dem}
\title{Simulate event streams from fitted models or from chosen effects}
\description{
Draws event streams from a fitted relational or durational event model, or from a
formula with coefficients chosen by the user, starting from an empty network. Events are
drawn one by one; after each, the statistics of the affected dyads and their rates are
updated, so later rates depend on what was simulated before. The streams carry the actor
labels and are ready for \code{\link{rem}} / \code{\link{dem}}.
}
\usage{
\method{simulate}{dyadix_fit}(object, nsim = 1, seed = NULL, n_events, duration = 0,
         max_events = 1e5, progress = FALSE, ...)
simulate_rem(formula, actors, coef, n_events = 0, duration = 0, covariates = list(),
             directed = TRUE, nsim = 1, seed = NULL, max_events = 1e5, progress = FALSE)
simulate_dem(start, end = start, actors, coef, n_events = 0, duration = 0,
             covariates = list(), directed = TRUE, busy = TRUE, nsim = 1, seed = NULL,
             max_events = 1e5, progress = FALSE)
}
\arguments{
\item{object}{a fit of \code{\link{rem}} or \code{\link{dem}}.}
\item{nsim}{number of streams.}
\item{seed}{\code{NULL}, or a number for \code{set.seed}; R's random number state is
  restored afterwards, as in \code{\link[stats]{simulate}}.}
\item{n_events}{number of events per stream (for durational models starts and ends both
  count); 0 = no count limit. For fits it defaults to the number of events of the fit
  unless a \code{duration} is given.}
\item{duration}{length of simulated time; 0 = no time limit.}
\item{max_events}{cap on the number of events when only \code{duration} limits the run; a
  stream that reaches it ends before the duration, and a warning names such streams.}
\item{progress}{show a progress bar.}
\item{formula, start, end}{model formulas as for \code{\link{rem}} and \code{\link{dem}}.}
\item{actors}{a single whole number n (the actors 1, \ldots, n, as in \code{\link{rem}}),
  a vector of actor labels, or a data.frame with an
  \code{actor} column and the attributes that \code{sender(x)}, \code{receiver(x)},
  \code{same(x)}, \code{absdiff(x)} read.}
\item{coef}{the coefficients: named as \code{coef()} names those of a fit of the model
  (\code{"(Intercept)"} and the term labels; for \code{simulate_dem} prefixed
  \code{"start:"} and \code{"end:"}), or unnamed in that order.}
\item{covariates}{named list of dyadic covariates, as for \code{\link{rem}}.}
\item{directed}{directed network.}
\item{busy}{actors in an interaction cannot start another one.}
\item{...}{not used.}
}
\details{
The intercept sets the time scale. Fits with the ordinal likelihood have none (only the
order of events is known); their streams run on a clock with intercept 0. Times of
streams simulated from a fit are in the time class of its events, counted from its origin.
Fits with \code{tv()} terms are not simulated yet (an error says so); \code{predict()}
and \code{evaluate()} score them.

Directed models without actor fixed effects whose terms \code{method = "stream"} of
\code{\link{rem}} takes (degrees, counts and their untransformed sums, past events of
the dyad or its reverse, participation shifts, shared partners and triangles by kind,
covariates) are simulated on its sparse network state: the
total rate is kept as sums over senders and receivers plus corrections over the dyads
with past events, and an event is drawn by its sender and then its receiver, so an event
costs in proportion to what it changes, not to the number of dyads. Other models are
simulated by updating the rates of every dyad an event changes, and so are undirected
models and models with actor effects (which the streaming fit takes too). Both draw from the same
law, but not the same streams: the same \code{seed} gives different streams under the two,
and under versions of the package before the sparse simulator.

Rates that grow without bound (an explosive process, e.g. a raw reciprocity count with a
positive effect on one ping-ponging pair) end in waiting times below the resolution of the
clock: the drawn events then share their times, their order is arbitrary, and a warning
says how many of them do and from when.
}
\value{
\code{simulate}: a list of \code{nsim} data.frames named \code{sim_1}, \code{sim_2}, ...
with the attribute \code{"seed"} (the seed, or the random number state before the
draws). \code{simulate_rem} and \code{simulate_dem}: a data.frame when \code{nsim = 1},
else such a list. Relational streams have columns \code{time}, \code{sender},
\code{receiver}; durational streams also \code{kind} (\code{"start"} or \code{"end"}).
}
\seealso{\code{\link{predict.dyadix_rem}}, \code{\link{evaluate}}}
\examples{
fit <- rem(~ inertia + reciprocity, classroom, actors = classroom_actors, end_time = 50.92)
sims <- simulate(fit, nsim = 2, seed = 1, n_events = 200)
head(sims$sim_1)
refit <- rem(~ inertia + reciprocity, sims$sim_1, actors = classroom_actors)
coef(refit)

# Known effects among 20 actors, 5 of whom send more.
actors <- data.frame(actor = 1:20, leader = rep(c(1, 0), c(5, 15)))
ev <- simulate_rem(~ log(inertia) + sender(leader), actors = actors,
                   coef = c("(Intercept)" = -4, "log(inertia)" = 1, "sender(leader)" = 1),
                   n_events = 500, seed = 42)
confint(rem(~ log(inertia) + sender(leader), ev, actors = actors))
}

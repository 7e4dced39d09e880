\name{predict.dyadix_rem}
\alias{predict.dyadix_rem}
\alias{predict.dyadix_dem}
\alias{predict.dyadix_fit}
\alias{evaluate}
\alias{print.dyadix_ranking}
\alias{as.data.frame.dyadix_ranking}
\title{Held-out prediction and evaluation of fitted event models}
\description{
Scores held-out events with a fitted model. The model is rebuilt from its training
events and brought to the state right after the last of them; the held-out events are
then replayed in time order, and before the events of each distinct time every dyad is
scored by its log-rate (for durational fits: the start rate of a dyad that is not
interacting, the end rate of one that is; dyads of busy actors score \code{-Inf}).
\code{predict} reports per test time the observed dyads next to the top \code{k}
predicted ones, or per test event the out-of-sample log-likelihood: the log-probability
of the observed dyad among all dyads. \code{evaluate} summarises both as recall at
\code{k} and the mean out-of-sample log-likelihood, next to the same figures for the
intercept-only reference model, so that the gain of the terms is visible.

A \code{tv()} term scores a held-out time \eqn{t} with the coefficient of its period
\eqn{(b_j, b_{j+1}]} holding \eqn{t}; held-out times after the end of observation
(\code{end_time}) take the coefficient of the last period. When the held-out events span
a break, they are scored stretch by stretch between the breaks, the training events and
the held-out events before each stretch replayed first, so the network state carries over.
Such fits cannot be simulated yet.

Without \code{newdata}, \code{predict} gives the fit at its training events: for each
modelled event the linear predictor (\code{type = "link"}, the default then) or the rate
(\code{type = "response"}) of its dyad on the interval that ends with the event, actor
effects included (for the ordinal likelihood relative to the other dyads at risk: it has
no baseline).
}
\usage{
\method{predict}{dyadix_fit}(object, newdata, type = c("rank", "loglik", "link", "response"),
        k = 10, progress = FALSE, ...)
evaluate(fit, newdata, k = c(1, 5, 10), progress = FALSE)
\method{print}{dyadix_ranking}(x, n = 3, ...)
\method{as.data.frame}{dyadix_ranking}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
\item{object, fit}{a fit of \code{\link{rem}} or \code{\link{dem}}.}
\item{newdata}{the held-out events, in the form of the training events (same columns,
  actor labels and time class), none before the last training event. For durational fits
  an interaction may start in the training events and end in \code{newdata}.}
\item{type}{with \code{newdata}: \code{"rank"} (default), the top \code{k} predicted
  dyads at each test time, or \code{"loglik"}, the out-of-sample log-likelihood of each
  test event. Without: \code{"link"} (default) or \code{"response"}.}
\item{k}{for \code{predict}, the number of predicted dyads; for \code{evaluate}, the
  values of k for recall at k.}
\item{progress}{show a progress bar.}
\item{x}{a ranking returned by \code{predict(type = "rank")}.}
\item{n}{number of test times to print.}
\item{row.names}{\code{NULL} or row names for the result.}
\item{optional}{not used.}
\item{...}{not used.}
}
\details{
Recall at k is the share of held-out events whose dyad is among the k highest-scoring
dyads at their time. Dyads with equal scores are ranked at random, so an observed dyad
tied with others counts with the probability that it lands in the top k. The reference
model has only the intercept(s) of the fit's rate models, estimated on the training
events (a relational fit's reference spreads every event evenly over the dyads). The
intercept of a relational fit shifts all scores equally and changes neither figure.

\code{evaluate} asks the replay for the scores of all dyads at every test time; its
memory grows with the number of dyads times the number of test times.
}
\value{
Without \code{newdata}: a data.frame with one row per training event in the order of
the events (for durational fits in the order of their start/end rows): \code{time},
\code{sender}, \code{receiver} (for durational fits also \code{kind}) and \code{link} or
\code{rate}; \code{NA} for events at the origin, which are not modelled.

\code{predict(type = "loglik")}: a data.frame with one row per held-out event in time
order: \code{time}, \code{sender}, \code{receiver} (for durational fits also \code{kind})
and \code{loglik}.

\code{predict(type = "rank")}: a list of class \code{"dyadix_ranking"}, one element per
distinct test time, each a list of \code{time}, \code{observed} (data.frame of the observed
dyads) and \code{predicted} (data.frame of the top \code{k} dyads with their
\code{score}, highest first).

\code{as.data.frame()} of a ranking: one long data.frame with, per test time, the top
\code{k} predicted dyads in rank order and then the observed dyads outside them, in
columns \code{time}, \code{rank} (\code{NA} for observed dyads outside the top \code{k}),
\code{sender}, \code{receiver}, \code{score} (\code{NA} likewise) and \code{observed}
(whether an event was observed on the dyad at that time); for durational fits also
\code{kind}, the kind of the observed event (\code{NA} for dyads without one).

\code{evaluate}: a data.frame of class \code{"dyadix_evaluation"} with the rows
\code{"fit"} and \code{"reference"} (row names, also in column \code{model}) and columns
\code{model}, \code{recall_<k>} for every k, \code{mean_loglik} and \code{events} (the
number of held-out events scored), and the attribute \code{"k"}; \code{plot()} draws it.
}
\seealso{\code{\link{plot.dyadix_evaluation}}, \code{\link{simulate.dyadix_rem}}}
\examples{
train <- wtc_calls[1:400, ]
test <- wtc_calls[401:481, ]
fit <- rem(~ inertia + reciprocity + psABBA + sender(is_icr), train, actors = wtc_actors,
           likelihood = "ordinal")
head(predict(fit, test, type = "loglik"))
head(predict(fit))
predict(fit, test, k = 5)
head(as.data.frame(predict(fit, test, k = 5)))
ev <- evaluate(fit, test, k = c(1, 5, 10))
ev
plot(ev)
}

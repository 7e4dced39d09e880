\name{wtc_calls}
\alias{wtc_calls}
\alias{wtc_actors}
\docType{data}
\title{Radio calls among police units at the World Trade Center, 11 September 2001}
\description{
Radio communications among 37 police units responding to the World Trade Center
disaster. Only the order of the calls is known, not their exact times.
}
\usage{
wtc_calls
wtc_actors
}
\format{
\code{wtc_calls}: a data.frame of 481 calls in temporal order with columns \code{time}
(the call's position, 1 to 481), \code{sender} and \code{receiver} (units 1 to 37).
\code{wtc_actors}: a data.frame of the 37 units with columns \code{actor} and
\code{is_icr} (1 for units in an institutionalised coordinator role).
}
\source{
Butts, C. T., Petrescu-Prahova, M. and Cross, B. R. (2007). Responder communication
networks in the World Trade Center disaster: implications for modeling of communication
within emergency settings. \emph{Journal of Mathematical Sociology}, 31(2), 121--147.

Butts, C. T. (2008). A relational event framework for social action.
\emph{Sociological Methodology}, 38, 155--200.
}
\examples{
fit <- rem(~ reciprocity + psABBA + receiver(is_icr), wtc_calls, actors = wtc_actors,
           likelihood = "ordinal")
coef(fit)
}
\keyword{datasets}

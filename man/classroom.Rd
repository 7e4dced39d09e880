\name{classroom}
\alias{classroom}
\alias{classroom_actors}
\docType{data}
\title{Conversational turns in a high-school classroom}
\description{
Conversational turns among students and instructors in one high-school classroom
session, 20 actors, with exact times in minutes. Observation ends at time 50.92. As
distributed for teaching, small timing adjustments separate closely spaced events; use
it for illustration and testing.
}
\usage{
classroom
classroom_actors
}
\format{
\code{classroom}: a data.frame of 691 events with columns \code{time} (minutes),
\code{sender} and \code{receiver} (actors 1 to 20). \code{classroom_actors}: a data.frame
of the 20 actors with columns \code{actor}, \code{is_female} and \code{is_teacher} (0/1).
}
\source{
Collected by D. McFarland; published in Bender-deMoll, S. and McFarland, D. A. (2006).
The art and science of dynamic network visualization. \emph{Journal of Social
Structure}, 7.
}
\examples{
fit <- rem(~ inertia + reciprocity + sender(is_teacher), classroom,
           actors = classroom_actors, end_time = 50.92)
summary(fit)
}
\keyword{datasets}

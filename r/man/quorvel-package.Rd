\name{quorvel-package}
\alias{quorvel-package}
\alias{quorvel}
\docType{package}
\title{The quorvel library from R}
\description{
  The package compiles the quorvel library's own sources into its shared
  object and calls its one routine through \code{\link{integral}}, which
  gives the same bits as the library does for every host.
}
\examples{
integral(c(1, 2, 3), c(2.5, 3.5, 1.5), c(1, 2, 4), c(1, 2, 1),
         c(0, 0.5, 0), c(1, 1, 3), c(1, 0, 2))$result
}

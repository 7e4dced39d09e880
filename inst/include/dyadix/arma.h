// dyadix/arma.h: Armadillo for dyadix's headers. Inside an R package the
// headers take RcppArmadillo (R's BLAS and LAPACK). A build defining
// DYADIX_NO_R (dyadix's R-free core and its C++ tests) takes the Armadillo
// copy shipped inside RcppArmadillo without its R glue, configured as
// RcppArmadillo configures it, so both builds compute the same numbers.
#ifndef DYADIX_ARMA_H
#define DYADIX_ARMA_H

#ifdef DYADIX_NO_R
#if !defined(ARMA_64BIT_WORD) && !defined(ARMA_32BIT_WORD)
#define ARMA_32BIT_WORD 1
#endif
#ifndef ARMA_USE_LAPACK
#define ARMA_USE_LAPACK
#endif
#ifndef ARMA_USE_BLAS
#define ARMA_USE_BLAS
#endif
#ifndef ARMA_USE_OPENMP
#define ARMA_USE_OPENMP 1
#endif
#define ARMA_DONT_PRINT_OPENMP_WARNING 1
#include <armadillo>
#else
#include <RcppArmadillo.h>
#endif

#endif

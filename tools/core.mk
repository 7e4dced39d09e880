# Builds the R-free core of the library (the units CORE of tools/units.mk,
# compiled with DYADIX_NO_R: no R or Rcpp header) and its GoogleTest binary
# build/core/dyadix_core_tests, with g++, gtest, BLAS and LAPACK only.
# Armadillo is the copy inside RcppArmadillo, configured and linked (R's
# BLAS_LIBS and LAPACK_LIBS on Debian: -lblas -llapack) as in the package, so
# both builds compute the same numbers. Called from the Makefile (make test-core).
BUILD := build/core
ARMA_INC ?= $(shell Rscript -e 'cat(system.file("include", package = "RcppArmadillo"))' 2>/dev/null)
ifeq ($(ARMA_INC),)
ARMA_INC := /usr/lib/R/site-library/RcppArmadillo/include
endif

CXX ?= g++
SANITIZE ?=
CXXFLAGS := -std=gnu++17 -O2 -g -fPIC -Wall -Wextra -MMD -MP -DDYADIX_NO_R $(SANITIZE) -isystem $(ARMA_INC) \
  -Isrc -Iinst/include
LDLIBS := -lgtest -lpthread -llapack -lblas

include tools/units.mk

LIB_OBJ := $(patsubst %,$(BUILD)/src/%.o,$(CORE))
OBJ := $(LIB_OBJ) $(patsubst %,$(BUILD)/tests/%.o,$(CORE_TESTS)) $(BUILD)/tests/core/main.o

$(BUILD)/dyadix_core_tests: $(OBJ)
	$(CXX) $(SANITIZE) -o $@ $(OBJ) $(LDLIBS)

-include $(OBJ:.o=.d)

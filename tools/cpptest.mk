# Builds the GoogleTest binary that embeds R (RInside) for the C++ tests that
# need R objects, those of the routines layer's reading of R objects (the
# tests of CORE_TESTS in tools/units.mk run without R: tools/core.mk), linked
# with the library's sources from src/ compiled with the test flags, and the
# C++ benchmarks (build/bench/NAME from bench/NAME.cpp, linked with an archive
# of the same objects). Called from the Makefile.
BUILD := build/cpp
R_CPPFLAGS := $(subst -I,-isystem ,$(shell R CMD config --cppflags))
R_LDFLAGS := $(shell R CMD config --ldflags)
R_LIBS_LINK := $(shell R CMD config LAPACK_LIBS) $(shell R CMD config BLAS_LIBS) $(shell R CMD config FLIBS)
PKG_INC := $(shell Rscript -e 'for (p in c("Rcpp", "RcppArmadillo", "RcppProgress", "RInside")) cat(" -isystem", system.file("include", package = p))')
RINSIDE_LD := $(shell Rscript -e 'RInside:::LdFlags()')

CXX ?= g++
# SANITIZE: extra compile and link flags (make sanitize sets the sanitizers).
SANITIZE ?=
CXXFLAGS := -std=gnu++17 -O2 -g -fPIC -Wall -Wextra -MMD -MP $(SANITIZE) $(R_CPPFLAGS) $(PKG_INC) -Isrc -Iinst/include
LDLIBS := $(RINSIDE_LD) $(R_LDFLAGS) $(R_LIBS_LINK) -lgtest -lpthread

include tools/units.mk

SRC := $(wildcard src/*.cpp)
TESTS := $(filter-out $(patsubst %,tests/cpp/%.cpp,$(CORE_TESTS)),$(wildcard tests/cpp/*.cpp))
# LIB_OBJ_DIR: when set, the library's objects are those an R CMD INSTALL of
# the package left there (the same sources and flags as the installed
# library, e.g. src after make install), so the library is not compiled a
# second time; otherwise they are compiled here into $(BUILD)/src.
LIB_OBJ_DIR ?=
ifeq ($(strip $(LIB_OBJ_DIR)),)
LIB_OBJ := $(patsubst src/%.cpp,$(BUILD)/src/%.o,$(SRC))
else
LIB_OBJ := $(patsubst src/%.cpp,$(LIB_OBJ_DIR)/%.o,$(SRC))
endif
OBJ := $(LIB_OBJ) $(patsubst tests/cpp/%.cpp,$(BUILD)/tests/%.o,$(TESTS))
RPATH := -Wl,-rpath,$(shell R RHOME)/lib

$(BUILD)/dyadix_tests: $(OBJ)
	$(CXX) $(SANITIZE) -o $@ $(OBJ) $(LDLIBS) $(RPATH)

$(BUILD)/libdyadix.a: $(LIB_OBJ)
	@rm -f $@
	ar rcs $@ $(LIB_OBJ)

build/bench/%: bench/%.cpp $(BUILD)/libdyadix.a
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -o $@ $< $(BUILD)/libdyadix.a $(LDLIBS) $(RPATH)

-include $(OBJ:.o=.d) $(wildcard build/bench/*.d)

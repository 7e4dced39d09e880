# dyadix: build, test and check.
#   make test   install missing system packages, build and install the package
#               into .lib/, run the C++ suites (the R-free core's, without R, and
#               the one embedding R) and the R test suite
#   make test-core  build the R-free core and its C++ tests with g++ and gtest
#               only (build/core/) and run them
#   make check  R CMD build and R CMD check --no-manual of the package
#   make fuzz   the fuzz test of every routine and every entry point of the
#               modelling interface with every malformed value (make test runs
#               a seeded, bounded sample of it); about 10,000 routine calls
#               (7 minutes on the idle 2-core machine) and 3,500 entry-point
#               calls (12 minutes on the loaded 2-core machine)
#   make sanitize  build with AddressSanitizer and UndefinedBehaviorSanitizer
#               into build/san/ and run the C++ and R suites under them;
#               any sanitizer report fails (SANITIZE_LEAVE_OUT=regex leaves R
#               test files out); 12 minutes on the idle 2-core machine (.ci/run runs it)
#   make demo   build and install as make test does, then run demo/dyadix-demo.R:
#               fits, simulation, held-out evaluation; plots and a report in demo/out/
#   make bench-NAME  build and run the C++ benchmark bench/bench_NAME.cpp
#               (make bench runs all of them); not part of make test
LIB := .lib
R_DEV := R_MAKEVARS_USER=$(CURDIR)/tools/Makevars.dev
MAKEFLAGS += --no-print-directory

.PHONY: all deps install extension cpp-test test-core r-test test check bench clean demo fuzz sanitize

all: install

deps:
	@sh tools/install-deps.sh

# R's build of src/ does not track headers: drop stale objects when one changed.
install: deps
	@mkdir -p $(LIB) build
	@if [ -f src/dyadix.so ] && [ -n "$$(find src -name '*.h' -newer src/dyadix.so)" ]; then rm -f src/*.o src/*.so; fi
	@$(R_DEV) MAKEFLAGS=-j2 R CMD INSTALL --library=$(LIB) . > build.log 2>&1 || (cat build.log; exit 1)
	@grep -E '^[a-z_]+\.(cpp|h):[0-9]+:[0-9]+: warning' build.log || true

cpp-test: install
	@MAKEFLAGS=-j2 $(MAKE) -f tools/cpptest.mk LIB_OBJ_DIR=src build/cpp/dyadix_tests
	@rm -f build/cpp/results.xml
	-@R_HOME=$$(R RHOME) build/cpp/dyadix_tests --gtest_output=xml:build/cpp/results.xml

test-core: deps
	@MAKEFLAGS=-j2 $(MAKE) -f tools/core.mk build/core/dyadix_core_tests
	@rm -f build/core/results.xml
	-@build/core/dyadix_core_tests --gtest_output=xml:build/core/results.xml

# The example extension package registers terms through dyadix's C-callables,
# built against dyadix's installed headers (LinkingTo).
extension: install
	@R_LIBS=$(CURDIR)/$(LIB) $(R_DEV) R CMD INSTALL --library=$(LIB) tests/extension > build/extension.log 2>&1 || (cat build/extension.log; exit 1)

r-test: install extension
	@mkdir -p build
	@rm -f build/r-results.txt
	-@Rscript tools/run-testthat.R build/r-results.txt $(LIB)

test: install test-core cpp-test r-test
	@sh tools/summary.sh

fuzz: install extension
	@DYADIX_FUZZ_PER_ARG=0 Rscript -e '.libPaths(c("$(LIB)", .libPaths())); testthat::test_file("tests/testthat/test-fuzz.R", package = "dyadix", load_package = "installed", stop_on_failure = TRUE)'

sanitize: deps
	@sh tools/sanitize.sh

# bench/bench_NAME.cpp -> make bench-NAME
BENCHES := $(patsubst bench/bench_%.cpp,bench-%,$(wildcard bench/bench_*.cpp))

bench: $(BENCHES)

bench-%: deps
	@MAKEFLAGS=-j2 $(MAKE) -f tools/cpptest.mk build/bench/bench_$*
	@R_HOME=$$(R RHOME) build/bench/bench_$*

check: deps
	@rm -rf build/check && mkdir -p build/check
	cd build/check && MAKEFLAGS=-j2 R CMD build $(CURDIR) && \
	  MAKEFLAGS=-j2 _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual dyadix_*.tar.gz
	@if grep -q -E '^Status: .*(ERROR|WARNING)' build/check/dyadix.Rcheck/00check.log; then exit 1; fi

demo: install
	@R_LIBS=$(CURDIR)/$(LIB) Rscript demo/dyadix-demo.R demo/out

clean:
	rm -rf build $(LIB) build.log src/*.o src/*.so tests/extension/src/*.o tests/extension/src/*.so

# orv: image format plug-ins for Tcl/Tk.
#
#   make            build the plug-ins (build/lib) and nothing else
#   make demo       build everything and run the demo
#   make test       build and run the whole test suite, then list what
#                   was skipped and why (TESTS=gif: only tests/gif.test)
#   make test-asan  the suite again in an AddressSanitizer/UBSan build
#   make bench      run the benchmarks
#   make install    install the packages, orvimg and the manual pages
#                   (PREFIX=/usr/local by default)
#   make clean
#
# Each target first checks the Debian packages that it needs (tools/deps.sh:
# building needs no test program or library, the demo adds an Xvfb, the
# tests the programs they compare against) and installs the missing ones
# when run as root; otherwise it prints the apt-get line to run.  Without
# dpkg, or with DEPS=no, nothing is checked and CMake names what is missing.
# Only test, test-asan and bench build the test modules (ORV_BUILD_TESTS).

BUILD      ?= build
ASAN_BUILD ?= build-asan
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
ifeq ($(CI),true)
CMAKE_ARGS += -DORV_WERROR=ON
endif

WITH_DISPLAY = tools/with-display.sh

# The conformance image corpus, when it lies beside the checkout.
ORV_CORPUS ?= $(wildcard $(abspath $(CURDIR)/../shared/corpus))
export ORV_CORPUS

.PHONY: all deps deps-build deps-demo deps-test deps-bench build demo \
	test test-asan bench install clean

all: build

deps: deps-test

deps-build deps-demo deps-test deps-bench:
ifeq ($(DEPS),no)
	@echo "orv: DEPS=no: the packages that make $(@:deps-%=%) needs are not checked"
else
	@tools/deps.sh $(@:deps-%=%)
endif

# Turns the test modules on in a build directory (make test, test-asan
# and bench need them; a plain build leaves them out).
TESTS_ON = cmake -S . -B $(1) -DORV_BUILD_TESTS=ON $(CMAKE_ARGS)

$(BUILD)/CMakeCache.txt: | deps-build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)

build: deps-build $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: deps-demo build
	$(WITH_DISPLAY) env TCLLIBPATH=$(CURDIR)/$(BUILD)/lib \
	    wish tools/demo.tcl $(CURDIR)/$(BUILD)/demo

# The suite, then the list of skipped tests (the status stays ctest's).
# TESTS=NAME (a test file's name without .test, or NAME|NAME...) runs
# only those files.
CTEST_FILTER = $(if $(TESTS),-R '^($(TESTS))$$')
test: deps-test $(BUILD)/CMakeCache.txt
	$(call TESTS_ON,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)
	@rm -rf $(BUILD)/tests/skipped
	@$(WITH_DISPLAY) ctest --test-dir $(BUILD) --output-on-failure \
	    -j $(JOBS) $(CTEST_FILTER); status=$$?; \
	    $(if $(TESTS),,tools/skipped.sh $(BUILD);) exit $$status

$(ASAN_BUILD)/CMakeCache.txt: | deps-build
	cmake -S . -B $(ASAN_BUILD) -DORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	    $(CMAKE_ARGS)

test-asan: deps-test $(ASAN_BUILD)/CMakeCache.txt
	$(call TESTS_ON,$(ASAN_BUILD))
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@rm -rf $(ASAN_BUILD)/tests/skipped
	@$(WITH_DISPLAY) ctest --test-dir $(ASAN_BUILD) --output-on-failure \
	    -j $(JOBS) $(CTEST_FILTER); status=$$?; \
	    $(if $(TESTS),,tools/skipped.sh $(ASAN_BUILD);) exit $$status

bench: deps-bench $(BUILD)/CMakeCache.txt
	$(call TESTS_ON,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)
	$(WITH_DISPLAY) env TCLLIBPATH=$(CURDIR)/$(BUILD)/lib \
	    tools/bench.sh $(CURDIR)/$(BUILD)

# The prefix decides where the packages go (see cmake/orv.cmake), so the
# build is configured with it before it is installed.
install: deps-build $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

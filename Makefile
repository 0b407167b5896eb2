# orv: image format plug-ins for Tcl/Tk.
#
#   make            build the plug-ins (build/lib) and nothing else
#   make demo       build everything and run the demo
#   make test       build and run the whole test suite, then list what
#                   was skipped and why
#   make test-asan  the suite again in an AddressSanitizer/UBSan build
#   make bench      run the benchmarks
#   make install    install the packages and orvimg (PREFIX=/usr/local by
#                   default)
#   make clean
#
# Each target first checks the Debian packages that it needs (tools/deps.sh:
# building needs no test program, the demo adds an Xvfb, the tests the
# programs they compare against) and installs the missing ones when run as
# root; otherwise it prints the apt-get line to run.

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
	@tools/deps.sh $(@:deps-%=%)

$(BUILD)/CMakeCache.txt: | deps-build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)

build: deps-build $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: deps-demo build
	$(WITH_DISPLAY) env TCLLIBPATH=$(CURDIR)/$(BUILD)/lib \
	    wish tools/demo.tcl $(CURDIR)/$(BUILD)/demo

# The suite, then the list of skipped tests (the status stays ctest's).
test: deps-test build
	@rm -rf $(BUILD)/tests/skipped
	@$(WITH_DISPLAY) ctest --test-dir $(BUILD) --output-on-failure \
	    -j $(JOBS); status=$$?; tools/skipped.sh $(BUILD); exit $$status

$(ASAN_BUILD)/CMakeCache.txt: | deps-build
	cmake -S . -B $(ASAN_BUILD) -DORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	    $(CMAKE_ARGS)

test-asan: deps-test $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@rm -rf $(ASAN_BUILD)/tests/skipped
	@$(WITH_DISPLAY) ctest --test-dir $(ASAN_BUILD) --output-on-failure \
	    -j $(JOBS); status=$$?; tools/skipped.sh $(ASAN_BUILD); \
	    exit $$status

bench: deps-bench build
	$(WITH_DISPLAY) env TCLLIBPATH=$(CURDIR)/$(BUILD)/lib \
	    tools/bench.sh $(CURDIR)/$(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# orv: image format plug-ins for Tcl/Tk.
#
#   make demo       build everything and run the demo
#   make test       build and run the whole test suite
#   make test-asan  the suite again in an AddressSanitizer/UBSan build
#   make bench      run the benchmarks
#   make install    install the packages (PREFIX=/usr/local by default)
#   make clean
#
# Both demo and test first check the Debian packages they need and install
# the missing ones when run as root.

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

.PHONY: all deps build demo test test-asan bench install clean

all: build

deps:
	@tools/deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(WITH_DISPLAY) env TCLLIBPATH=$(CURDIR)/$(BUILD)/lib \
	    wish tools/demo.tcl $(CURDIR)/$(BUILD)/demo

test: build
	$(WITH_DISPLAY) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) -DORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	    $(CMAKE_ARGS)

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(WITH_DISPLAY) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(WITH_DISPLAY) env TCLLIBPATH=$(CURDIR)/$(BUILD)/lib \
	    tools/bench.sh $(CURDIR)/$(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# Orvanta Player — the two commands a newcomer needs are `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`; FUZZ_TARGETS picks some of them.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# ccache makes repeat builds on one machine (and several work trees) cheap.
# Looked up when a tree is configured, after bootstrap ran: on a fresh
# machine bootstrap installs ccache, and the first build already uses it.
CCACHE = $(shell command -v ccache 2>/dev/null)
LAUNCHER = $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE))
export CCACHE_BASEDIR ?= $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all bootstrap build test test-asan bench demo fuzz clean package

all: build

bootstrap:
	@bash scripts/bootstrap

$(BUILD)/build.ninja: | bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) $(CMAKE_ARGS)

build: bootstrap $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

$(ASAN_BUILD)/build.ninja: | bootstrap
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON -DORVANTA_BUILD_BENCH=OFF $(LAUNCHER) $(CMAKE_ARGS)

# libVLC's adaptive-streaming plugin frees with free() what it got from new;
# that mismatch is in the system library, so it is not reported. System
# libraries are built without frame pointers: only the slow unwinder gives
# allocation stacks complete enough for the suppressions to match.
test-asan: bootstrap $(ASAN_BUILD)/build.ninja
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && \
	  ORVANTA_LSAN_SUPPRESSIONS=$(CURDIR)/tests/support/lsan.supp \
	  ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=0:abort_on_error=0:alloc_dealloc_mismatch=0:fast_unwind_on_malloc=0:malloc_context_size=40 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure

# libFuzzer needs clang: its own tree, the libraries instrumented for coverage.
$(FUZZ_BUILD)/build.ninja: | bootstrap
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANTA_FUZZ=ON -DORVANTA_BUILD_BENCH=OFF $(LAUNCHER) $(CMAKE_ARGS)

fuzz: bootstrap $(FUZZ_BUILD)/build.ninja
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target orvanta_fuzz
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: build
	@bash scripts/run-bench $(BUILD)

# The Debian package, in $(BUILD)/package/.
package: build
	@appstreamcli validate --no-net src/app/de.orvanta.player.metainfo.xml
	@cd $(BUILD) && cpack -G DEB

# FAULTS cuts the demo provider's network on a schedule: make demo FAULTS=outage=30+15/35
# DEMO_ARGS go to the demo provider as they are: make demo DEMO_ARGS="--quirks --account full"
demo: build
	@FAULTS='$(FAULTS)' DEMO_ARGS="$(DEMO_ARGS)" bash scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

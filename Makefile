# The two commands of a fresh machine: `make demo` and `make test`.
JOBS ?= $(shell nproc)
TEST_DIR := build/test
RELEASE_DIR := build/release
INSTALL_DIR := $(CURDIR)/build/install
FUZZ_DIR := build/fuzz
# What the fuzz targets stand on (fuzz/components.txt, one folder a line); the rest of the tree is
# not built for fuzzing. `make test` checks that the list still configures.
FUZZ_COMPONENTS := $(shell paste -sd';' fuzz/components.txt)

.PHONY: setup test demo build-test build-release clean fuzz

setup:
	@scripts/setup.sh

# The test tree is configured only when its cache lacks one of these settings: a configure costs
# seconds (it starts Python and the JVM), and the build runs CMake again by itself whenever a
# CMakeLists.txt changed.
TEST_SETTINGS := CMAKE_BUILD_TYPE:STRING=Debug LUMARC_SANITIZE:BOOL=ON LUMARC_DEBUG_INFO:STRING=lines

build-test: setup
	@configured=yes; for s in $(TEST_SETTINGS); do \
	  grep -qxF "$$s" $(TEST_DIR)/CMakeCache.txt 2>/dev/null || configured=no; done; \
	  test -f $(TEST_DIR)/build.ninja || configured=no; \
	  if [ $$configured = no ]; then \
	    echo "cmake -S . -B $(TEST_DIR) -G Ninja $(addprefix -D,$(TEST_SETTINGS))"; \
	    cmake -S . -B $(TEST_DIR) -G Ninja $(addprefix -D,$(TEST_SETTINGS)); fi
	cmake --build $(TEST_DIR) -j $(JOBS)

# `make test` runs each program's cases in a shuffled order, so a case that leans on another's
# leftovers fails at once. One seed (1-99999) orders every program; it is printed, and
# `make test SEED=n` runs the same orders again (one program: build/test/bin/<program>
# --gtest_shuffle --gtest_random_seed=n).
# CTest runs one program more than there are compile jobs: the programs wait part of their time
# (a harness's grace, a mail's time limit, a process start), and one more keeps the processors
# busy meanwhile. Every case keeps its margin with twice as many programs as processors.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))
ifndef SEED
SEED := $(shell od -An -N4 -tu4 /dev/urandom | awk '{ print $$1 % 99999 + 1 }')
endif

test: build-test
	@echo "make test: the cases run shuffled with seed $(SEED) (again: make test SEED=$(SEED))"
	@GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$(SEED) \
	  ctest --test-dir $(TEST_DIR) --output-on-failure -j $(TEST_JOBS) || \
	  { echo "make test: failed with the cases shuffled by seed $(SEED);" \
	         "run that order again with: make test SEED=$(SEED)"; exit 1; }

# The release tree holds what the demo installs; tests and benchmarks are built there only by name.
build-release: setup
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARC_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

demo: build-release
	rm -rf $(INSTALL_DIR)
	cmake --install $(RELEASE_DIR) --prefix $(INSTALL_DIR)
	demo/run.sh $(INSTALL_DIR)

# The libFuzzer programs (clang), never part of `make test`; run one with scripts/fuzz.sh.
fuzz: setup
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUMARC_FUZZ=ON \
	  "-DLUMARC_COMPONENTS=$(FUZZ_COMPONENTS)"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets

clean:
	rm -rf build

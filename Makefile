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

build-test: setup
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARC_SANITIZE=ON \
	  -DLUMARC_DEBUG_INFO=lines
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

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

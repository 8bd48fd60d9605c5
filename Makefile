# The two commands of a fresh machine: `make demo` and `make test`.
JOBS ?= $(shell nproc)
TEST_DIR := build/test
RELEASE_DIR := build/release
INSTALL_DIR := $(CURDIR)/build/install

.PHONY: setup test demo build-test build-release clean

setup:
	@scripts/setup.sh

build-test: setup
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARC_SANITIZE=ON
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

clean:
	rm -rf build

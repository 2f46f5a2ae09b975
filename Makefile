# Postwright: the two commands of the README (`make run`, `make test`) do all the set-up.
BUILD_DIR ?= build
SAN_DIR ?= build-sanitize
CLANG_DIR ?= build-clang
JOBS ?= $(shell nproc)
# The compiler launcher is chosen when a recipe runs, after `deps` has installed ccache: chosen
# when make reads this file, a fresh machine's first build would go without it and the next one
# would reconfigure and recompile everything.
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	$$(command -v ccache >/dev/null 2>&1 && \
	echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: all deps configure build run test bench install test-sanitize test-clang clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
		$(BUILD_DIR)/bin/postwright; \
	else \
		xvfb-run -a -s "-screen 0 1440x900x24" $(BUILD_DIR)/bin/postwright; \
	fi

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	@bash scripts/run-benchmarks $(BUILD_DIR)

install: build
	@cmake --install $(BUILD_DIR)

# Threaded code (transfer engine, task queue, hosted client) under ThreadSanitizer.
test-sanitize: deps
	@cmake -S . -B $(SAN_DIR) $(CMAKE_FLAGS) -DPW_SANITIZE=thread >/dev/null
	@cmake --build $(SAN_DIR) -j $(JOBS)
	@cd $(SAN_DIR) && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/support/tsan.supp" \
		ctest --output-on-failure -j $(JOBS) -L sanitize --timeout 600

# The same sources and tests built with clang 14 in a folder of their own (not part of `make
# test` nor of CI).
test-clang:
	@bash scripts/install-deps clang
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_DIR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(CLANG_DIR) -j $(JOBS)
	@cd $(CLANG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	@rm -rf $(BUILD_DIR) $(SAN_DIR) $(CLANG_DIR)

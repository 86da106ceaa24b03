# The two commands of the README, plus benchmarks and fuzzing.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
MAINTAINER ?=

# cmake drives its own make; its folder announcements are noise here.
MAKEFLAGS += --no-print-directory

.PHONY: all setup build run test test-sanitize bench fuzz clean install package

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: setup $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

# A first start builds only the two programs, not the tests and benchmarks.
run: setup $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target vezarazoz vesk
	@$(BUILD)/app/vezarazoz $(ARGS)

# The whole suite: the ordinary build, then the core again under the sanitizers, then a
# short run of each fuzz target.
test: build
	@bash scripts/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitize
	@if [ -f scripts/fuzz-smoke.sh ]; then bash scripts/fuzz-smoke.sh; fi

test-sanitize: setup
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DVEZ_SANITIZE=ON -DVEZ_BUILD_GUI=OFF >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

# DESTDIR, when set, is honoured by cmake --install itself.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package (build/vezarazoz_*.deb) of what install puts in place.
# MAINTAINER="Name <address>" sets its Maintainer field, and is kept for later runs.
package: build
	@$(if $(MAINTAINER),cmake -S . -B $(BUILD) -DVEZ_MAINTAINER="$(MAINTAINER)" >/dev/null)
	@cmake --build $(BUILD) --target package

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@bash scripts/with-display.sh bash scripts/run-benchmarks.sh $(BUILD)

fuzz: setup
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz

# The two commands of the README, plus the benchmarks, fuzzing and install.
BUILD ?= build
PREFIX ?= /usr/local
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test bench fuzz install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Compiles the sample list in a scratch folder, so the tree stays clean.
run: build
	rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run
	cp examples/INTERRUP.LST $(BUILD)/run/
	cd $(BUILD)/run && ../veldix </dev/null
	@echo "index written to $(BUILD)/run/INTERRUP.IDX"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	bench/run_bench.sh

fuzz:
	fuzz/run_fuzz.sh $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)

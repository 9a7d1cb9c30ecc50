# The two commands of the README, plus the benchmarks, fuzzing, install and
# the Debian package.
# Each first runs tools/setup.sh, which installs what the machine lacks.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: all setup-build setup-test setup-fuzz setup-deb build run test bench fuzz install deb clean
# In order: the set-up comes before anything that needs what it installs.
.NOTPARALLEL:

all: build

setup-build:
	@tools/setup.sh build

setup-test:
	@tools/setup.sh test

setup-fuzz:
	@tools/setup.sh fuzz

setup-deb:
	@tools/setup.sh deb

# The generator is chosen when the build folder is made, after the set-up.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja") \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDIX_WERROR=ON

build: setup-build $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Compiles the sample list in a scratch folder, so the tree stays clean.
run: build
	rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run
	cp examples/INTERRUP.LST $(BUILD)/run/
	cd $(BUILD)/run && ../veldix </dev/null
	@echo "index written to $(BUILD)/run/INTERRUP.IDX"

# The tests are turned on in the build folder here, and stay on.
test: setup-test build
	cmake -S . -B $(BUILD) -DVELDIX_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: setup-build
	bench/run_bench.sh

fuzz: setup-fuzz
	fuzz/run_fuzz.sh $(FUZZ_SECONDS)

# Both programs, their man pages, the shell completions and the README
# under PREFIX (DESTDIR=... stages them elsewhere).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# build/veldix_VERSION_ARCH.deb, for `apt install ./build/veldix_…deb`.
deb: setup-deb build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)

# The README's commands. Each installs what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
# make bench BENCH=extract runs only the benchmarks whose name holds it; make fuzz FUZZ=lzss FUZZ_SECONDS=120 likewise.
BENCH ?=
FUZZ ?=
FUZZ_SECONDS ?= 60

.PHONY: setup run play test build build-test bench fuzz clean

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The main job: the converter, headless, on a sample the build generates.
run: build
	bash scripts/main-job $(BUILD)

# The game runner in its window on the sample game the build generates.
play: build
	$(BUILD)/runner/vespra --base_dir $(BUILD)/sample-game/game --save_dir $(BUILD)/sample-game/save

build-test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_TESTS=ON -DQM_BENCH=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)

# Every test, sanitized; the window tests start their own X server (Xvfb).
test: build-test
	cd $(TEST_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

# The benchmarks, built for release, each printing its ratio to a tool run beside it.
bench: setup
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	set -e; for b in $(BENCH_BUILD)/bench/*$(BENCH)*_bench; do echo "== $$(basename $$b)"; $$b; done

# The parsers' libFuzzer targets, each for FUZZ_SECONDS (clang).
fuzz: setup
	bash scripts/fuzz $(FUZZ_SECONDS) $(FUZZ)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD)

# The README's two commands. Both install what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: setup run test build build-test clean

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The main job: the converter, headless, on a sample the build generates.
run: build
	bash scripts/main-job $(BUILD)

build-test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_TESTS=ON -DQM_BENCH=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)

# Every test, sanitized; the window tests start their own X server (xvfb-run).
test: build-test
	cd $(TEST_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

clean:
	rm -rf $(BUILD) $(TEST_BUILD)

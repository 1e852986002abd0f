# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=

.PHONY: run test build deps

run: build
	@BUILD=$(BUILD) scripts/run

test: build
	ctest --test-dir $(BUILD) --output-on-failure --timeout 600

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)
	cmake --build $(BUILD)

deps:
	@scripts/install-deps

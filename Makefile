# The two commands of the README: `make demo` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: deps build test demo bench release fuzz clean

deps:
	scripts/install-deps

build: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

# Every test in the sanitized debug build; then, in the release build (which `make release`
# completes), the tests of the code as it ships, and under ThreadSanitizer those of the code that
# threads share (CMakePresets.json names both); then the fuzz targets over their seeds.
test: build
	ctest --test-dir build --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	cmake --preset release
	cmake --build --preset release-tests -j $(JOBS)
	ctest --test-dir build-release --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	JOBS=$(JOBS) scripts/fuzz --smoke

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

demo: release
	scripts/demo build-release/bin

bench: release
	JOBS=$(JOBS) scripts/bench build-release/bin

# Every fuzz target for FUZZ_SECONDS (default 60); see scripts/fuzz.
fuzz: deps
	JOBS=$(JOBS) scripts/fuzz

clean:
	rm -rf build build-release build-tsan build-fuzz

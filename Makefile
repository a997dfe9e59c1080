# The two commands of the README, and a few more for developers.
BUILD := build/default
RUN_DATA := run-data

.PHONY: deps build run test asan format format-check clean package

deps:
	@tools/install-deps

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

# Starts lpdacalc in its own data folder, seeded with a sample INI.DAT when empty.
run: build
	@tools/seed-run-data $(RUN_DATA)
	@cd $(RUN_DATA) && ../$(BUILD)/bin/lpdacalc

test: build
	@ctest --preset default

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	@rm -rf build

# The Debian package lpdacalc_VERSION_ARCH.deb, built in the build folder and copied here.
package: build
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@cp $(BUILD)/lpdacalc_*.deb .
	@ls lpdacalc_*.deb

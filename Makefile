# The two commands of the README, and a few more for developers.
BUILD := build/default
RUN_DATA := run-data

.PHONY: deps build run test asan format format-check clean package windows windows-test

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

# Windows: the toolchain, wine and nsis; the libraries from Debian's source packages (built
# once into build/windows-deps, with WINDOWS_JOBS jobs); the programs cross-built.
WINDOWS_DEPS := build/windows-deps
WINDOWS_JOBS ?= $(shell nproc)
WINDOWS_BUILD_JOBS ?= $(shell nproc)

windows:
	@tools/install-deps --windows
	@tools/build-windows-deps $(WINDOWS_DEPS) $(WINDOWS_JOBS)
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(WINDOWS_BUILD_JOBS)

# The tests under wine, then the installer: installed silently into a new wine prefix, the
# installed lpdacalc started in a virtual display, uninstalled, nothing left (tools/windows-check).
windows-test: windows
	@tools/windows-check build/windows

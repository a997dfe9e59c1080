# The two commands of the README (make run, make test), make install, and a few more for
# developers. Each target first installs the Debian packages its job needs (tools/install-deps).
BUILD := build/default
RUN_DATA := run-data
PREFIX ?= $(HOME)/.local

# A build folder that make build (or run) creates builds the programs alone: the tests and the
# benchmarks need libraries that only make test installs. make test turns them on, and they stay.
PROGRAMS_ONLY := $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DLPDA_TESTS=OFF -DLPDA_BENCHMARKS=OFF)
WITH_TESTS := -DLPDA_TESTS=ON -DLPDA_BENCHMARKS=ON

define configure_and_build
	@cmake --preset default $(1) >/dev/null
	@cmake --build --preset default
endef

.PHONY: deps build run install test asan format format-check clean package windows windows-test

deps:
	@tools/install-deps

build: deps
	$(call configure_and_build,$(PROGRAMS_ONLY))

# Starts lpdacalc in its own data folder, seeded with a sample INI.DAT when empty.
run: build
	@echo "lpda is $(CURDIR)/$(BUILD)/bin/lpda (make install puts it on the path)"
	@tools/seed-run-data $(RUN_DATA)
	@cd $(RUN_DATA) && ../$(BUILD)/bin/lpdacalc

# The four programs in PREFIX/bin (~/.local/bin by default), their manual pages in
# PREFIX/share/man, the desktop entry and the icon. man finds the pages of a bin/ on the path.
install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null
	@echo "lpdacalc, kurvbild, lpdashell and lpda are in $(PREFIX)/bin, their manual pages in $(PREFIX)/share/man"
	@case ":$$PATH:" in *":$(PREFIX)/bin:"*) ;; \
	  *) echo "$(PREFIX)/bin is not on your PATH: add it (Debian's ~/.profile adds ~/.local/bin at the next login once it exists)" ;; \
	esac

test:
	@tools/install-deps --test
	$(call configure_and_build,$(WITH_TESTS))
	@ctest --preset default

asan:
	@tools/install-deps --test
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

format:
	@tools/install-deps --style
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@tools/install-deps --style
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	@rm -rf build

# The Debian package lpdacalc_VERSION_ARCH.deb, built in the build folder and copied here.
package:
	@tools/install-deps --package
	$(call configure_and_build,$(PROGRAMS_ONLY))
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
# The Linux side (lpda to compare with, the harness) builds in build/default, with the tests.
windows-test: windows
	@tools/install-deps --test
	@cmake --preset default $(WITH_TESTS) >/dev/null
	@tools/windows-check build/windows

# The two set-up commands: `make run` and `make test`; `make check` is the
# quick loop of a change (the build and every test but the slow one);
# `make install` and `make uninstall` put the game in place under PREFIX
# (inside DESTDIR when given) and take it away again.
JOBS ?= $(shell nproc)
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DDRIFTKEY_WERROR=ON
endif

.PHONY: run test check bench fuzz golden deps release debug sanitize install uninstall deb deb-test clean web web-test web-bench

deps:
	@tools/install-deps

release: deps
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DDRIFTKEY_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS)

# Builds a release build and starts the game on the bundled practice file.
# ARGS: the game's command line, host options first (make run ARGS="LESSON.DAT -C").
run: release
	cd data && $(abspath $(BUILD))/release/src/programs/driftkey $(ARGS)

# The release build's programs, lesson set, manual pages, desktop entry and icon.
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)/release --prefix "$(PREFIX)"

# Removes what `make install` with the same PREFIX and DESTDIR put in place.
uninstall: release
	DESTDIR="$(DESTDIR)" cmake -DBUILD_DIR=$(BUILD)/release -DPREFIX="$(PREFIX)" -P tools/uninstall.cmake

# The Debian package, built as Debian builds it (dpkg-buildpackage, debhelper)
# from a fresh copy of the source's files in $(BUILD)/deb/src, so that it
# reuses nothing of the other builds: $(BUILD)/deb/driftkey_VERSION_ARCH.deb
# and its -dbgsym, checked by lintian, which fails on any warning. The build
# is terse (a test's output shows when it fails); DEB_BUILD_OPTIONS is passed
# on. Installs debhelper, lintian and the rest first (tools/install-deps deb).
deb:
	@tools/install-deps deb
	rm -rf $(BUILD)/deb && mkdir -p $(BUILD)/deb/src
	git ls-files -z --cached --others --exclude-standard | \
		tar --null -T - --ignore-failed-read -cf - | tar -xf - -C $(BUILD)/deb/src
	cd $(BUILD)/deb/src && DEB_BUILD_OPTIONS="parallel=$(JOBS) terse $(DEB_BUILD_OPTIONS)" dpkg-buildpackage -us -uc -b
	lintian --fail-on error,warning $(BUILD)/deb/*.changes

# The package installed with apt-get, played and purged again (as root).
deb-test: deb
	tests/deb/deb_test.sh $(BUILD)/deb

debug: deps
	cmake -S . -B $(BUILD)/debug -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)/debug -j $(JOBS)

sanitize: deps
	cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DDRIFTKEY_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS)

# Builds and runs every test but the slow end-to-end one (the window's, under
# Xvfb): ctest's labels are unit, golden, e2e and web, and slow on that one,
# so `ctest -L golden` and the like pick a set.
check: debug
	ctest --test-dir $(BUILD)/debug --output-on-failure -j $(JOBS) -LE slow

# Builds and runs every test, then again with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the page's tests in headless Chromium.
test: debug
	ctest --test-dir $(BUILD)/debug --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory sanitize
	ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory web-test

# Writes the golden games' traces anew from their records (tests/golden), for
# a change that moves what the game shows: the new traces show as a diff.
golden: debug
	tests/golden/golden.sh regenerate $(BUILD)/debug/src/programs/driftkey-sim

bench: deps
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DDRIFTKEY_TESTS=OFF -DDRIFTKEY_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)/bench -j $(JOBS)
	bench/run $(BUILD)/bench

# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS; the
# corpus grows in $(BUILD)/fuzz/corpus from one run to the next.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = practice_file_fuzz dos_names_fuzz script_fuzz terminal_keys_fuzz simulator_fuzz history_fuzz
fuzz:
	@tools/install-deps fuzz
	cmake -S . -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DDRIFTKEY_TESTS=OFF -DDRIFTKEY_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	fuzz/run $(BUILD)/fuzz $(FUZZ_SECONDS)

# The game in a web page, built by emscripten into $(BUILD)/web/page
# (index.html and driftkey.js), which any static file server, or a double
# click on index.html, serves. The fonts, the keyboard layouts and the lesson
# words are made by the native build (fontgen, layoutgen and wordgen are host
# tools), which also gives the browser tests their simulator and
# driftkey-stats. Installs emscripten, Chromium and Node first (tools/install-deps web).
EMSDK_ENV = NODE_PATH=/usr/share/nodejs
web:
	@tools/install-deps web
	cmake -S . -B $(BUILD)/debug -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)/debug -j $(JOBS) --target driftkey_font_data driftkey_layout_data driftkey_lesson driftkey-sim driftkey-stats
	$(EMSDK_ENV) emcmake cmake -S . -B $(BUILD)/web -DCMAKE_BUILD_TYPE=Release \
		-DDRIFTKEY_FONT_DATA=$(abspath $(BUILD))/debug/src/platform/fonts/font_data.cpp \
		-DDRIFTKEY_LAYOUT_DATA=$(abspath $(BUILD))/debug/src/platform/layout_data.cpp \
		-DDRIFTKEY_LESSON_WORDS=$(abspath $(BUILD))/debug/src/progress/lesson_words.cpp $(CMAKE_FLAGS) >/dev/null
	$(EMSDK_ENV) cmake --build $(BUILD)/web -j $(JOBS)

# The page in headless Chromium (tests/web): its pictures against the
# simulator's, its keys, its speaker and its end. puppeteer-core comes from
# the npm registry, at the version of tests/web/package-lock.json.
web-test: web
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	DRIFTKEY_BUILD=$(abspath $(BUILD)) node --test tests/web/

# The page's figures in headless Chromium (bench/web/figures.mjs): first
# frame, CPU of the browser's processes, key to canvas; and the progress
# chart's module and drawing (bench/web/chart.mjs).
web-bench: web
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	node bench/web/figures.mjs $(BUILD)
	node bench/web/chart.mjs $(BUILD)

clean:
	rm -rf $(BUILD)

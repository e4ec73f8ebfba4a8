# Short entry points; each does all set-up it needs on a fresh Debian machine.
BUILD ?= build
JOBS  ?= $(shell nproc)
LFKIT  = $(BUILD)/tools/lfkit/lfkit
DEMO   = $(BUILD)/demo
PREFIX ?= /usr/local

ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run run-animation run-layered demo test bench install clean \
	check check-deps check-asan check-fuzz

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo light fields, made once from the built-in scene.
demo: build
	@mkdir -p $(DEMO)
	@test -f $(DEMO)/demo.lfs || $(LFKIT) make --demo --subdivisions 3 --size 256 -o $(DEMO)/demo.lfs
	@test -f $(DEMO)/spin.lfs || $(LFKIT) make --demo --subdivisions 3 --size 96 --sets 8 -o $(DEMO)/spin.lfs
	@test -f $(DEMO)/layers.lfs || $(LFKIT) make --layers --demo \
		--subdivisions 3 --size 192 -o $(DEMO)/layers.lfs

# Without a display the viewer runs on a virtual one, where nobody sees it: say so.
define no_display_note
	@test -n "$$DISPLAY" || { \
	  echo "make: no display: the viewer runs on a virtual display (xvfb-run) where it cannot be seen."; \
	  echo "      For pictures: $(BUILD)/app/orbicon --render out.png --size 800x600 --yaw 30 $(DEMO)/demo.lfs"; \
	  echo "      (or scripts/with-display ... and import -window root shot.png). Ctrl+C ends it."; }
endef

# The viewer on the demo light field (or on ARGS="FILE …").
run: demo
	$(no_display_note)
	scripts/with-display $(BUILD)/app/orbicon $(if $(ARGS),$(ARGS),$(DEMO)/demo.lfs)

run-animation: demo
	$(no_display_note)
	scripts/with-display $(BUILD)/app/orbicon $(DEMO)/spin.xml

run-layered: demo
	$(no_display_note)
	scripts/with-display $(BUILD)/app/orbicon $(DEMO)/layers.xml

# Both programs, the desktop entry, the icon, the .lfs file type and the manual
# pages under PREFIX (default /usr/local; DESTDIR for staging). The desktop's
# caches are refreshed when the tools are there and PREFIX is not staged.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ]; then \
	  command -v update-mime-database >/dev/null && update-mime-database $(PREFIX)/share/mime || true; \
	  command -v update-desktop-database >/dev/null && update-desktop-database -q $(PREFIX)/share/applications || true; \
	fi

test: build
	LIBGL_ALWAYS_SOFTWARE=1 scripts/with-display ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The tests, then the same tests under AddressSanitizer (with leak checks) and
# UBSan, then every fuzz target for FUZZ_SECONDS on its seed corpus.
check: test
	$(MAKE) check-asan
	$(MAKE) check-fuzz

check-deps:
	scripts/install-deps --check

# Only what the tests run is built (no benchmarks); -O1 keeps the checks' stacks readable.
check-asan: check-deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
		-DORBICON_SANITIZE=ON -DORBICON_BENCHMARKS=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/sanitized-ctest $(ASAN_BUILD) -j $(JOBS)

check-fuzz: check-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DORBICON_FUZZ=ON -DORBICON_BENCHMARKS=OFF -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

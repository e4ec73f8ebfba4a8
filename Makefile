# Short entry points; each does all set-up it needs on a fresh Debian machine.
BUILD ?= build
JOBS  ?= $(shell nproc)
LFKIT  = $(BUILD)/tools/lfkit/lfkit
DEMO   = $(BUILD)/demo
PREFIX ?= /usr/local

.PHONY: all deps configure build run run-animation run-layered demo test bench install clean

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

clean:
	rm -rf $(BUILD)

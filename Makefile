# Short entry points; each does all set-up it needs on a fresh Debian machine.
BUILD ?= build
JOBS  ?= $(shell nproc)
LFKIT  = $(BUILD)/tools/lfkit/lfkit
DEMO   = $(BUILD)/demo

.PHONY: all deps configure build run run-animation run-layered demo test bench clean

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

# The viewer on the demo light field (or on ARGS="FILE …").
run: demo
	scripts/with-display $(BUILD)/app/orbicon $(if $(ARGS),$(ARGS),$(DEMO)/demo.lfs)

run-animation: demo
	scripts/with-display $(BUILD)/app/orbicon $(DEMO)/spin.xml

run-layered: demo
	scripts/with-display $(BUILD)/app/orbicon $(DEMO)/layers.xml

test: build
	LIBGL_ALWAYS_SOFTWARE=1 scripts/with-display ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

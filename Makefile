# ЗЕНТАР: the two commands that do all set-up on a fresh Debian 12 machine.
#   make run   — build and run the launcher's demo against a local web service
#   make test  — build both targets and run every suite (native, and Windows under Wine)

.PHONY: all setup build build-linux build-win64 run test clean

all: build

setup:
	@bash scripts/setup.sh

build-linux: setup
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux

build-win64: setup
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64

build: build-linux build-win64

run: build-linux
	@bash scripts/demo.sh

test: build
	@bash scripts/test.sh

clean:
	rm -rf build

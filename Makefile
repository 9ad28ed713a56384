# ЗЕНТАР: the two commands that do all set-up on a fresh Debian 12 machine.
#   make run   — build both targets and show the launcher's window against a local web service
#                (under Wine; without a display a picture of it lands in build/demo/window.png)
#   make test  — build both targets and the sanitizer builds of the test suite, and run every
#                suite (native, under AddressSanitizer and ThreadSanitizer, and Windows under Wine)
# and, for the project's administrator (README: "For the project's administrator: publishing
# the launcher"):
#   make release ZENTAR_API_BASE=https://… ZENTAR_UPDATE_PUBKEY=04… [ZENTAR_CODESIGN_CERT=… …]
#              — the reproducible release, signed when given a certificate: dist/<version>/
#                (the zip, zentar.exe for the update channel, SHA256SUMS, zentar.exe.debug)
#   make release-check — the same settings; builds the release twice from scratch in two
#                folders and compares what must be identical

.PHONY: all setup build build-linux build-win64 build-sanitizers run test release release-check clean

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

# Only the test suite (and what it runs) under the sanitizers.
build-sanitizers: setup
	@cmake --preset linux-asan >/dev/null
	@cmake --build --preset linux-asan --target zentar-tests
	@cmake --preset linux-tsan >/dev/null
	@cmake --build --preset linux-tsan --target zentar-tests

run: build-linux build-win64
	@bash scripts/demo.sh

test: build build-sanitizers
	@bash scripts/test.sh

# The release settings come from the command line (make VAR=value) or the environment; both
# release targets take the same ones.
RELEASE_SETTINGS := ZENTAR_API_BASE ZENTAR_UPDATE_PUBKEY ZENTAR_CODESIGN_CERT ZENTAR_CODESIGN_KEY \
	ZENTAR_CODESIGN_PASS ZENTAR_CODESIGN_TIMESTAMP ZENTAR_CODESIGN_TEST
export $(RELEASE_SETTINGS)

release: setup
	@bash scripts/release.sh

release-check: setup
	@bash scripts/release-check.sh

clean:
	rm -rf build

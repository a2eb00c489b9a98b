# Norvale Kestrix setup program: build, test, demo.
#   make        install missing packages, build both configurations
#   make test   ... and run every test (native and under Wine)
#   make demo   ... and run a real installation with setup.exe under Wine
#   make bench  print the benchmark figures
#   make screenshots        PNGs of the installer's windows in build/screenshots/
#   make screenshots-hidpi  ... and of the wizard pages at 120, 144 and 192 dots per inch too
#   make readme-listing     the README's listing of a finished installation, from the demo
#   make sign   ... and sign it: build/win32/setup-signed.exe and its detached signature
#               setup-signed.sig (the key from SIGN_CERT and SIGN_KEY, or SIGN_PKCS12 and
#               SIGN_PASSFILE; SIGN_TIMESTAMP optional: scripts/sign.sh)
HOST  := build/host
WIN32 := build/win32
JOBS  ?= $(shell nproc)

MAKEFLAGS += --no-print-directory

.PHONY: all deps host win32 test demo bench screenshots screenshots-hidpi readme-listing sign clean

all: win32

deps:
	@scripts/install-deps.sh

host: deps
	@cmake -S . -B $(HOST) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(HOST) -j $(JOBS)

# The tool chain file is read when the build folder is made, and only then: given again, CMake
# would warn that it went unused.
win32: host
	@cmake -S . -B $(WIN32) $(if $(wildcard $(WIN32)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake) \
	    -DCMAKE_BUILD_TYPE=MinSizeRel -DKXPACK="$(CURDIR)/$(HOST)/kxpack" >/dev/null
	@cmake --build $(WIN32) -j $(JOBS)

test: win32
	@scripts/run-tests.sh

demo: win32
	@scripts/with-wine scripts/demo.sh

bench: win32
	@scripts/with-wine scripts/bench.sh

# A display of their own, so that no other program's window stands in the pictures.
screenshots: win32
	@KX_FORCE_XVFB=1 scripts/with-wine scripts/screenshots.sh

screenshots-hidpi: win32
	@KX_FORCE_XVFB=1 scripts/with-wine scripts/screenshots.sh 120 144 192

readme-listing: win32
	@scripts/with-wine scripts/readme-listing.sh

# The SIGN_ variables reach the script from the environment or the make command line.
sign: win32
	@scripts/sign.sh $(WIN32)/setup.exe $(WIN32)/setup-signed.exe $(WIN32)/setup-signed.sig "$(CURDIR)"

clean:
	rm -rf build

# Norvale Kestrix setup program: build, test, demo.
#   make        install missing packages, build both configurations
#   make test   ... and run every test (native and under Wine)
#   make demo   ... and run a real installation with setup.exe under Wine
#   make bench  print the benchmark figures
HOST  := build/host
WIN32 := build/win32
JOBS  ?= $(shell nproc)

MAKEFLAGS += --no-print-directory

.PHONY: all deps host win32 test demo bench clean

all: win32

deps:
	@scripts/install-deps.sh

host: deps
	@cmake -S . -B $(HOST) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(HOST) -j $(JOBS)

win32: host
	@cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	    -DCMAKE_BUILD_TYPE=MinSizeRel -DKXPACK=$(abspath $(HOST)/kxpack) >/dev/null
	@cmake --build $(WIN32) -j $(JOBS)

test: win32
	@scripts/run-tests.sh

demo: win32
	@scripts/with-wine scripts/demo.sh

bench: win32
	@scripts/with-wine scripts/bench.sh

clean:
	rm -rf build

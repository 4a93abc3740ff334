# Kestrel Term — top-level commands. Each target first makes sure the
# Debian packages the project needs are installed.
.PHONY: deps build run test debug bench clean format install package fuzz

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_TIME ?= 60

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	./build/kestrel $(ARGS)

debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

test: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	ctest --preset debug -j $(JOBS)
	ctest --preset release -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=staging]
install: deps
	@cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build --preset release -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build

# make package: build/kestrel_<version>_<arch>.deb, installed under /usr.
package: deps
	@cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build --preset release -j $(JOBS)
	cd build && cpack -G DEB

# make fuzz [FUZZ_TIME=60]: every libFuzzer target for FUZZ_TIME seconds.
fuzz: deps
	FUZZ_TIME=$(FUZZ_TIME) scripts/fuzz.sh

bench: build
	./build/bench/kestrel_bench

format:
	@find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build build-debug

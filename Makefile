# Kestrel Term — top-level commands. Each target first makes sure the
# Debian packages the project needs are installed.
.PHONY: deps run-deps build run test debug bench clean format format-check tidy install package fuzz

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_TIME ?= 60

# Everything: the program's packages and the test, benchmark and fuzz tools.
deps:
	@scripts/install-deps.sh test

# Only what building and running the program needs.
run-deps:
	@scripts/install-deps.sh run

# The program alone (build/kestrel and CHARSET.C64); the tests and the
# benchmarks are built by make test and make bench.
PROGRAM_ONLY = -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF
EVERYTHING = -DKESTREL_TESTS=ON -DKESTREL_BENCH=ON

build: run-deps
	@cmake --preset release $(PROGRAM_ONLY) >/dev/null
	@cmake --build --preset release -j $(JOBS) --target kestrel

run: build
	./build/kestrel $(ARGS)

debug: deps
	@cmake --preset debug $(EVERYTHING) >/dev/null
	@cmake --build --preset debug -j $(JOBS)

test: deps
	@cmake --preset debug $(EVERYTHING) >/dev/null
	@cmake --build --preset debug -j $(JOBS)
	@cmake --preset release $(EVERYTHING) >/dev/null
	@cmake --build --preset release -j $(JOBS)
	ctest --preset debug -j $(JOBS)
	ctest --preset release -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=staging]
install: run-deps
	@cmake --preset release $(PROGRAM_ONLY) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build --preset release -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build

# make package: build/kestrel_<version>_<arch>.deb, installed under /usr.
package: run-deps
	@cmake --preset release $(PROGRAM_ONLY) -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build --preset release -j $(JOBS)
	cd build && cpack -G DEB

# make fuzz [FUZZ_TIME=60]: every libFuzzer target for FUZZ_TIME seconds.
fuzz: deps
	FUZZ_TIME=$(FUZZ_TIME) scripts/fuzz.sh

bench: deps
	@cmake --preset release $(EVERYTHING) >/dev/null
	@cmake --build --preset release -j $(JOBS)
	./build/bench/kestrel_bench

format:
	@find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# Fails, naming the files, when a source file is not as clang-format lays it out.
format-check: deps
	@find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

# Fails, naming each finding, when the code in src/ does not meet a check
# in .clang-tidy. Runs over the release build's compile database; the
# compiler's own warning options that clang does not know are passed over.
tidy: deps
	@cmake --preset release >/dev/null
	@run-clang-tidy -quiet -j $(JOBS) -p build -extra-arg=-Wno-unknown-warning-option \
		'^$(CURDIR)/src/'

clean:
	rm -rf build build-debug

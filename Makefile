# The two set-up commands of the README:
#   make run    install what is missing, build the programs, run velmora on an example
#   make test   install what is missing, build and run every test, plain
#               and under AddressSanitizer + UBSan
#   make check  build the tests in build/ and run the fast ones only (the
#               CTest labels unit and fuzz, nothing labelled slow)
#   make install  build and install into PREFIX (default /usr/local)
#   make deb      build/velmora_<version>_<arch>.deb through CPack
# `make run` configures build/ without the test tree (BUILD_TESTING is off by
# default), so it needs only the build packages and builds only the programs;
# `make test` turns the tests on in the same tree, and a later `make run`
# keeps that setting (its packages are there by then).
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/suma.s
# What `make run` builds: the programs it runs or names (visor.html is
# copied at configure time).
PROGRAMS = velmora velmora-io velmora-estudio qz fondo \
           matrix-plain matrix-sse matrix-base scalar-plain scalar-sse scalar-base

.PHONY: run test check web build build-tests build-san deps-build deps-test deps-web deps-deb install deb clean

deps-build:
	@scripts/install-deps.sh build

deps-test:
	@scripts/install-deps.sh test

deps-web:
	@scripts/install-deps.sh web

deps-deb:
	@scripts/install-deps.sh deb

build: deps-build
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $(JOBS) --target $(PROGRAMS)

build-tests: deps-test
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
	cmake --build build -j $(JOBS)

build-san: deps-test
	cmake -S . -B build-san -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON >/dev/null
	cmake --build build-san -j $(JOBS)

# velmora in the browser: build-web/velmora.html, one static page. Debian's
# emcc runs on the node of PATH; a newer node than Debian's finds Debian's
# acorn only through NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: deps-web
	$(WEB_ENV) emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(WEB_ENV) cmake --build build-web -j $(JOBS)
	@echo "Página: build-web/velmora.html"

# The pages of the run go to out/: open out/index.html in a browser.
run: build
	mkdir -p out && cd out && ../build/sim/velmora -f ../$(EXAMPLE)
	@echo "Páginas del informe: out/index.html"
	@echo "Visor de data.js (velmora -J): build/sim/visor.html"

test: deps-test build-tests build-san web
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-san && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The quick round while working: no display, no browser, no program
# script; `make test` still runs everything.
CHECK_LABELS ?= ^(unit|fuzz)$$
check: build-tests
	cd build && ctest -L '$(CHECK_LABELS)' -LE '^slow$$' --output-on-failure -j $(JOBS)

# Installing: everything the install rules take (not the tests), then
# cmake --install (DESTDIR is honoured for staged installs).
PREFIX ?= /usr/local
install: build
	cmake --build build -j $(JOBS) --target instalables
	cmake --install build --prefix $(PREFIX)

# The Debian package, from the same tree (packaging/CMakeLists.txt).
deb: deps-deb build
	cmake --build build -j $(JOBS) --target instalables
	cd build && cpack -G DEB
	@ls build/velmora_*.deb

clean:
	rm -rf build build-san build-web out

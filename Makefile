# The two set-up commands of the README:
#   make run    install what is missing, build, run velmora on an example
#   make test   install what is missing, build and run every test, plain
#               and under AddressSanitizer + UBSan
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/suma.s

.PHONY: run test build build-san deps-build deps-test clean

deps-build:
	@scripts/install-deps.sh build

deps-test:
	@scripts/install-deps.sh test

build: deps-build
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $(JOBS)

build-san: deps-test
	cmake -S . -B build-san -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build-san -j $(JOBS)

# The pages of the run go to out/: open out/index.html in a browser.
run: build
	mkdir -p out && cd out && ../build/sim/velmora -f ../$(EXAMPLE)
	@echo "Páginas del informe: out/index.html"
	@echo "Visor de data.js (velmora -J): build/sim/visor.html"

test: deps-test build build-san
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-san && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-san out

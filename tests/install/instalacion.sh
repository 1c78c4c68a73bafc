#!/bin/sh
# The installed toolkit, as another project and a user meet it:
#   instalacion.sh BUILD_DIR SOURCE_DIR [EXTRA_FLAGS]
# installs BUILD_DIR into a temporary prefix (cmake --install --prefix),
# checks the layout, runs the installed velmora on an installed example
# against the build tree's (same output), then builds the consumer project
# (tests/install/consumidor) against the prefix twice, through the CMake
# package and through pkg-config, and runs it: the in-order run must print
# what hand work gives, and each PNG read through qz-units must hold the
# pixels pngtopnm reads. EXTRA_FLAGS (the sanitizer tree's) go to every
# consumer compile and link.
set -eu
build=$1
src=$2
extra=${3:-}
T=$(mktemp -d "${TMPDIR:-/tmp}/instalacion.XXXXXX")
trap 'rm -rf "$T"' EXIT
P=$T/prefix
paso() { echo "== $*"; }
falla() { echo "FALLO: $*" >&2; exit 1; }

paso "cmake --install into $P"
cmake --install "$build" --prefix "$P" >"$T/install.log" || { cat "$T/install.log"; falla "install"; }

paso "layout"
libdir=$(dirname "$(find "$P" -name libinorder-core.a)")
for f in bin/velmora bin/velmora-io bin/velmora-estudio bin/qz bin/fondo \
         libexec/velmora/matrix-plain libexec/velmora/matrix-sse libexec/velmora/matrix-base \
         libexec/velmora/scalar-plain libexec/velmora/scalar-sse libexec/velmora/scalar-base \
         share/velmora/visor.html share/velmora/examples/suma.s \
         share/doc/velmora/README.md share/doc/velmora/copyright share/doc/velmora/changelog.gz \
         share/man/man1/velmora.1.gz share/man/man1/velmora-io.1.gz \
         share/man/man1/velmora-estudio.1.gz share/man/man1/qz.1.gz share/man/man1/fondo.1.gz \
         share/applications/qz.desktop share/icons/hicolor/scalable/apps/qz.svg \
         include/velmora/inorder/modelo.h include/velmora/inorder/instruccion.h \
         include/velmora/viewer/core/image.h include/velmora/viewer/formats/png.h; do
  [ -f "$P/$f" ] || falla "$f is not installed"
done
for f in libinorder-core.a libqz-units.a cmake/velmora/velmora-config.cmake \
         pkgconfig/inorder-core.pc pkgconfig/qz-units.pc; do
  [ -f "$libdir/$f" ] || falla "$libdir/$f is not installed"
done
# Every example, byte for byte.
for e in "$src"/examples/*.s; do
  cmp "$e" "$P/share/velmora/examples/$(basename "$e")" || falla "example $e"
done
cmp "$src/sim/report/visor.html" "$P/share/velmora/visor.html" || falla "visor.html"

paso "installed programs"
# The same file name in both runs: velmora prints it.
mkdir "$T/a" "$T/b"
cp "$P/share/velmora/examples/suma.s" "$T/a/"
cp "$src/examples/suma.s" "$T/b/"
(cd "$T/a" && "$P/bin/velmora" -s -f suma.s >salida.txt 2>&1) || falla "installed velmora"
(cd "$T/b" && "$build/sim/velmora" -s -f suma.s >salida.txt 2>&1) ||
  falla "velmora of the build tree"
cmp "$T/a/salida.txt" "$T/b/salida.txt" || falla "the installed velmora prints another run"
version=$(sed -n 's/^project(velmora_toolkit VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$("$P/bin/qz" --version)" = "qz $version" ] || falla "qz --version"
[ "$("$P/bin/qz" -version)" = "qz $version" ] || falla "qz -version"
[ "$("$P/bin/velmora-estudio" --version)" = "velmora-estudio $version" ] ||
  falla "velmora-estudio --version"

# The consumer's two programs, run from directory $1.
comprueba() {
  out=$("$1/enorden") || falla "$1/enorden failed"
  [ "$out" = "MEMaEXalu_s=1 resultado=4" ] || falla "$1/enorden printed '$out'"
  for png in pal8.pal100_30x20.png rgb8.adam7.photo120x80.png; do
    f=$src/tests/fixtures/images/png/$png
    "$1/png-a-ppm" "$f" "$T/nuestro.ppm" || falla "$1/png-a-ppm $png"
    ppmtoppm <"$T/nuestro.ppm" >"$T/a.ppm"
    pngtopnm "$f" | ppmtoppm >"$T/b.ppm"
    cmp "$T/a.ppm" "$T/b.ppm" || falla "$png through qz-units differs from pngtopnm"
  done
  "$1/png-a-ppm" "$src/examples/suma.s" "$T/no.ppm" 2>"$T/err.txt" && falla "a non-PNG loaded"
  grep -q . "$T/err.txt" || falla "no message for a non-PNG"
}

paso "consumer through the CMake package"
cmake -S "$src/tests/install/consumidor" -B "$T/cmake" -DCMAKE_PREFIX_PATH="$P" \
  -DCMAKE_CXX_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra" >"$T/cmake.log" 2>&1 ||
  { cat "$T/cmake.log"; falla "consumer configure"; }
cmake --build "$T/cmake" >>"$T/cmake.log" 2>&1 || { cat "$T/cmake.log"; falla "consumer build"; }
comprueba "$T/cmake"

paso "consumer through pkg-config"
mkdir "$T/pc"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
for p in "enorden inorder-core" "png_a_ppm qz-units"; do
  set -- $p
  # shellcheck disable=SC2046
  g++ -std=c++20 $extra "$src/tests/install/consumidor/$1.cpp" -o "$T/pc/$(echo "$1" | tr _ -)" \
    $(pkg-config --cflags --libs "$2") || falla "g++ with pkg-config $2"
done
comprueba "$T/pc"
echo "instalacion: ok"

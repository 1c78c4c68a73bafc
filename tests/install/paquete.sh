#!/bin/sh
# The Debian package: cpack builds velmora_<version>_<arch>.deb from the
# build tree into a temporary folder; its control fields are checked (the
# dependencies against dpkg -S of every library the programs load, as an
# independent derivation), its copyright and man pages are where Debian
# wants them, and lintian shows no error and no warning that the README's
# "Installing" section does not list.
#   paquete.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
src=$2
T=$(mktemp -d "${TMPDIR:-/tmp}/paquete.XXXXXX")
trap 'rm -rf "$T"' EXIT
falla() { echo "FALLO: $*" >&2; exit 1; }

version=$(sed -n 's/^project(velmora_toolkit VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb=$T/velmora_${version}_$(dpkg --print-architecture).deb
cpack -G DEB -B "$T" --config "$build/CPackConfig.cmake" >"$T/cpack.log" 2>&1 ||
  { cat "$T/cpack.log"; falla "cpack"; }
[ -f "$deb" ] || { ls "$T"; falla "no $(basename "$deb")"; }

campo() { dpkg-deb -f "$deb" "$1"; }
[ "$(campo Package)" = velmora ] || falla "Package: $(campo Package)"
[ "$(campo Version)" = "$version" ] || falla "Version: $(campo Version)"
[ "$(campo Section)" = education ] || falla "Section: $(campo Section)"
campo Maintainer | grep -q '<.*@.*>' || falla "Maintainer: $(campo Maintainer)"
[ -n "$(campo Description)" ] || falla "no Description"

# Every shared library the installed programs load belongs to a package
# named in Depends.
mkdir "$T/x"
dpkg-deb -x "$deb" "$T/x"
depends=$(campo Depends)
for b in "$T"/x/usr/bin/* "$T"/x/usr/libexec/velmora/*; do
  for lib in $(readelf -d "$b" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    ruta=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64|x86_64|64bit/ {print $NF; exit}')
    [ -n "$ruta" ] || ruta=$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
    # dpkg knows the path as the package put it (/lib or /usr/lib).
    pkg=$( (dpkg -S "$ruta" || dpkg -S "$(readlink -f "$ruta")") 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$pkg" ] || falla "no package owns $lib ($b)"
    echo "$depends" | tr ',' '\n' | grep -q "^ *$pkg\( \|$\)" ||
      falla "$(basename "$b") loads $lib of $pkg, which Depends does not name: $depends"
  done
done
for f in usr/share/doc/velmora/copyright usr/share/doc/velmora/changelog.gz \
         usr/share/man/man1/velmora.1.gz usr/share/man/man1/qz.1.gz \
         usr/share/velmora/examples/suma.s usr/share/velmora/visor.html; do
  [ -f "$T/x/$f" ] || falla "$f is not in the package"
done

# The copyright in Debian's machine-readable form, the MIT licence with the
# text of LICENSE (indented, blank lines as " ."), LICENSE not installed again.
cr=$T/x/usr/share/doc/velmora/copyright
head -1 "$cr" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  falla "copyright is not in the machine-readable format"
grep -qx 'License: MIT' "$cr" || falla "copyright names no MIT licence"
awk 'p { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: MIT$/ { p = 1 }' "$cr" |
  sed '1,/^License: MIT$/d' >"$T/texto"
sed -n '/^Permission is hereby/,$p' "$src/LICENSE" | cmp -s - "$T/texto" ||
  falla "the licence text in copyright differs from LICENSE"
[ -z "$(find "$T/x" -name 'LICENSE*')" ] || falla "LICENSE is installed again"

zcat "$T/x/usr/share/doc/velmora/changelog.gz" | head -1 | grep -q "^velmora ($version)" ||
  falla "the changelog's first entry is not version $version"

lintian "$deb" >"$T/lintian.txt" 2>"$T/lintian.err" || true
cat "$T/lintian.txt"
grep -q '^E: ' "$T/lintian.txt" && falla "lintian reports errors"
grep -qv '^[EWIPNXO]: \|^$' "$T/lintian.txt" && falla "lintian output not understood"
# Each warning's tag must be listed (and justified) in the README.
for tag in $(sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' "$T/lintian.txt" | sort -u); do
  grep -q "\`$tag\`" "$src/README.md" || falla "lintian warning $tag is not listed in the README"
done
echo "paquete: $(basename "$deb"), lintian without errors"

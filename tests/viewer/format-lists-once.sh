#!/bin/sh
# The viewer's reader list and writer suffix list are written once, in the
# format registry (viewer/formats/registry.cpp):
#  - every format probe (Probe* of a formats/ header) is named, outside
#    its own unit, only by the registry, on one line;
#  - every suffix of the registry's lists sits in one list of one row, and
#    no other source holds a line of two or more quoted suffixes (a
#    parallel suffix table).
#   format-lists-once.sh [VIEWER_DIR]        checks the tree (default: ../../viewer)
#   format-lists-once.sh --self-test         also proves each check fails on a planted copy
set -u
here=$(cd "$(dirname "$0")" && pwd)

check() {
  v=$1
  reg=$v/formats/registry.cpp
  fail=0
  [ -f "$reg" ] || { echo "no registry at $reg"; return 1; }
  srcs=$(find "$v" -name '*.cpp' -o -name '*.h' | sort)

  # Readers: each probe's users outside its own unit.
  probes=$(grep -ho 'bool Probe[A-Za-z0-9]*(' "$v"/formats/*.h | sed 's/bool //; s/(//' | sort -u)
  [ -n "$probes" ] || { echo "no probes found in $v/formats"; return 1; }
  for p in $probes; do
    own=$(grep -l "bool $p(" "$v"/formats/*.h | head -n 1)
    unit=${own%.h}
    users=$(grep -lw "$p" $srcs | grep -v "^$unit\.\(h\|cpp\)$")
    if [ "$users" != "$reg" ]; then
      echo "probe $p named outside its unit by: $(echo $users)  (only the registry may list readers)"
      fail=1
    fi
    n=$(grep -cw "$p" "$reg")
    if [ "$n" -ne 1 ]; then
      echo "probe $p on $n lines of the registry (one row each)"
      fail=1
    fi
  done

  # Writers' suffixes: the words of the registry's suffix lists.
  lists=$(grep -o '\.\(suffixes\|aliases\|readSuffixes\) = {[^}]*}' "$reg")
  words=$(echo "$lists" | grep -o '"[a-z0-9]*"' | tr -d '"' | sort)
  [ -n "$words" ] || { echo "no suffix lists in the registry"; return 1; }
  dups=$(echo "$words" | uniq -d)
  if [ -n "$dups" ]; then
    echo "suffixes in more than one list: $(echo $dups)"
    fail=1
  fi
  alt=$(echo "$words" | sort -u | tr '\n' '|' | sed 's/|$//')
  # Lines of other sources with two or more different quoted suffixes.
  tables=$(for f in $srcs; do
    [ "$f" = "$reg" ] || grep -nE "\"($alt)\"" "$f" | sed "s|^|$f:|"
  done | awk -v alt="$alt" '{
    n = 0; split("", seen); s = $0
    while (match(s, "\"(" alt ")\"")) {
      w = substr(s, RSTART, RLENGTH)
      if (!(w in seen)) { seen[w] = 1; n++ }
      s = substr(s, RSTART + RLENGTH)
    }
    if (n >= 2) print
  }')
  if [ -n "$tables" ]; then
    echo "suffix tables outside the registry:"
    echo "$tables"
    fail=1
  fi
  return $fail
}

if [ "${1:-}" = "--self-test" ]; then
  v=$(cd "$here/../../viewer" && pwd)
  check "$v" || exit 1
  t=$(mktemp -d)
  trap 'rm -rf "$t"' EXIT
  # A copied suffix table in the dialog must be caught.
  cp -r "$v" "$t/a"
  printf '%s\n' 'static const char *const known[] = {"gif", "pm", "pbm"};' >>"$t/a/ui/dir.cpp"
  if check "$t/a" >/dev/null; then echo "self-test: a copied suffix table went unnoticed"; exit 1; fi
  # A second reader list in the main unit must be caught.
  cp -r "$v" "$t/b"
  printf '%s\n' 'const FormatProbe again[] = {ProbeGIF, ProbePBM};' >>"$t/b/app/mainunit.cpp"
  if check "$t/b" >/dev/null; then echo "self-test: a second reader list went unnoticed"; exit 1; fi
  # A suffix in two rows must be caught.
  cp -r "$v" "$t/c"
  sed -i 's/\.suffixes = {"tga"}/.suffixes = {"tga", "gif"}/' "$t/c/formats/registry.cpp"
  if check "$t/c" >/dev/null; then echo "self-test: a suffix in two rows went unnoticed"; exit 1; fi
  echo "format lists: once each; planted copies caught"
  exit 0
fi

v=${1:-$here/../../viewer}
v=$(cd "$v" && pwd)
if check "$v"; then
  echo "format lists: once each"
else
  exit 1
fi

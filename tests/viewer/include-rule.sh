#!/bin/sh
# The viewer's include rule: no file of core/, formats/ or ops/ includes a
# header of ui/ but ui/misc.h (the ground floor), and no file of core/
# includes a header of ops/. An include is resolved as the compiler finds
# it: beside the file first, then from the viewer folder (the include
# path), so "../ui/x.h", "ui/x.h" and <ui/x.h> all count.
#   include-rule.sh VIEWER_DIR     lists every break; status 1 when any
#   include-rule.sh --self-test    the rule on small trees with and without
#                                  a break of each kind
set -u

check() {  # viewer folder; prints the breaks, status 1 when any
  v=$(cd "$1" && pwd -P) || return 2
  for d in core formats ops ui; do
    [ -d "$v/$d" ] || { echo "include-rule: $v/$d: no such folder" >&2; return 2; }
  done
  find "$v/core" "$v/formats" "$v/ops" -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
    while IFS= read -r f; do
      grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$f" |
        while IFS= read -r hit; do
          line=${hit%%:*}
          name=$(printf '%s\n' "$hit" | sed -E 's/^[^:]*:[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/')
          case $hit in *'#'*include*'<'*) beside= ;; *) beside=$(dirname "$f")/$name ;; esac
          target=
          for t in "$beside" "$v/$name"; do
            if [ -n "$t" ] && [ -e "$t" ]; then target=$(realpath -m "$t"); break; fi
          done
          [ -n "$target" ] || continue  # a system or library header
          from=${f#"$v"/}
          case $target in
            "$v/ui/misc.h") ;;
            "$v"/ui/*) echo "$from:$line: includes ${target#"$v"/}: only ui/misc.h of ui/ is allowed below the windows" ;;
            "$v"/ops/*) case $from in core/*) echo "$from:$line: includes ${target#"$v"/}: core/ includes nothing of ops/" ;; esac ;;
          esac
        done
    done | awk '{ print } END { exit NR > 0 }'
}

selftest() {
  t=$(mktemp -d) || exit 2
  trap 'rm -rf "$t"' EXIT
  fails=0
  # tree NAME: a viewer folder that keeps the rule
  tree() {
    rm -rf "$t/$1"
    mkdir -p "$t/$1/core" "$t/$1/formats" "$t/$1/ops" "$t/$1/ui"
    for h in ui/misc.h ui/butt.h ops/gam.h core/image.h; do : >"$t/$1/$h"; done
    printf '#include "../ui/misc.h"\n#include "image.h"\n#include <stdio.h>\n' >"$t/$1/core/image.cpp"
    printf '#include "../core/image.h"\n#include "ui/misc.h"\n' >"$t/$1/formats/pbm.cpp"
    printf '#include "../core/image.h"\n' >"$t/$1/ops/gam.cpp"
    printf '#include "butt.h"\n#include "../ops/gam.h"\n' >"$t/$1/ui/dial.cpp"
  }
  expect() {  # status name [expected text]
    out=$(check "$t/$2")
    st=$?
    if [ "$st" != "$1" ]; then
      echo "self-test $2: status $st, expected $1: $out"
      fails=$((fails + 1))
    elif [ -n "${3:-}" ] && ! printf '%s\n' "$out" | grep -qF "$3"; then
      echo "self-test $2: expected '$3' in: $out"
      fails=$((fails + 1))
    fi
  }
  tree clean
  expect 0 clean
  # Each kind of break, on its own tree.
  tree ui-rel
  printf '#include "../ui/butt.h"\n' >>"$t/ui-rel/formats/pbm.cpp"
  expect 1 ui-rel "formats/pbm.cpp:3: includes ui/butt.h"
  tree ui-root
  printf '  #  include "ui/butt.h"\n' >>"$t/ui-root/ops/gam.cpp"
  expect 1 ui-root "ops/gam.cpp:2: includes ui/butt.h"
  tree ui-angle
  printf '#include <ui/butt.h>\n' >"$t/ui-angle/core/image.h"
  expect 1 ui-angle "core/image.h:1: includes ui/butt.h"
  tree ops-from-core
  printf '#include "../ops/gam.h"\n' >>"$t/ops-from-core/core/image.cpp"
  expect 1 ops-from-core "core/image.cpp:4: includes ops/gam.h: core/ includes nothing of ops/"
  tree ops-via-path
  printf '#include "../formats/../ops/gam.h"\n' >>"$t/ops-via-path/core/image.cpp"
  expect 1 ops-via-path "includes ops/gam.h"
  # A header of the same name beside the file is that one, not ui's.
  tree beside
  : >"$t/beside/ops/butt.h"
  printf '#include "butt.h"\n' >>"$t/beside/ops/gam.cpp"
  expect 0 beside
  [ "$fails" = 0 ] && echo "include-rule self-test: every case as expected"
  [ "$fails" = 0 ]
}

case ${1:-} in
  --self-test) selftest ;;
  "") echo "usage: $0 VIEWER_DIR | --self-test" >&2; exit 2 ;;
  *) check "$1" ;;
esac

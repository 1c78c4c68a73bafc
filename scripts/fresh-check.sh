#!/bin/bash
# Proves a README set-up command on a clean machine: a minimal Debian 12
# root (minbase with git, make, sudo and ca-certificates only; /proc, /sys
# with the control groups, /dev as a booted machine has them), the
# repository cloned into it at its committed HEAD, and `make run` or
# `make test` run inside it as root. Prints the last lines, the wall time
# and the status, and exits with the command's status.
#   scripts/fresh-check.sh [run|test|deb]
# `deb` builds the package with `make deb`, installs it with
# `apt install ./build/velmora_<version>_<arch>.deb` and runs the installed
# programs: velmora on an installed example, `qz --convert` of a picture,
# and `man -w velmora` (man-db installed first: minbase has no man).
# Needs root (chroot and mounts). The pristine root is built once with
# mmdebstrap from this machine's own apt sources and kept under
# $FRESH_CACHE (default /var/cache/fresh-check), so a rerun starts in
# seconds; each run works on a copy, removed afterwards (FRESH_KEEP=1 keeps
# it). Not part of `make test`: it downloads packages.
# When `test` fails, the failing tests' names are printed and the root's
# test logs (the whole output, each tree's LastTest.log and
# LastTestsFailed.log) are kept in a folder the last lines name, with or
# without FRESH_KEEP.
# A full `test` builds everything twice with no cache (25 minutes and more
# of two cores). To look at a few tests:
#   FRESH_TESTS=REGEX   install the test packages, configure build/ with the
#                       tests, build only FRESH_TARGETS and run `ctest -R REGEX`
#                       in build/ (plain tree only)
#   FRESH_TARGETS="T…"  the targets to build for FRESH_TESTS; by default those
#                       named in the commands of the selected tests CTest lists
#                       before building (script tests). A GoogleTest case is
#                       listed only once its program is built: name its
#                       program (viewer_thumbs_test for viewer.thumbs.*).
#   FRESH_HOST_CACHES=1 bind-mount this machine's compiler cache
#                       (/root/.cache/ccache) and apt's package cache into the
#                       root and build through ccache; only the time changes.
set -euo pipefail

goal=${1:-run}
case "$goal" in
  run|test|deb) ;;
  *) echo "uso: $0 [run|test|deb]" >&2; exit 2 ;;
esac
tests=${FRESH_TESTS:-}
if [ -n "$tests" ] && [ "$goal" != test ]; then
  echo "$0: FRESH_TESTS goes with the goal test" >&2; exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (chroot and mounts)" >&2; exit 2; }

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
head=$(git -C "$repo" rev-parse HEAD)
cache=${FRESH_CACHE:-/var/cache/fresh-check}
suite=bookworm
include=git,make,sudo,ca-certificates

# This machine's archive, as its apt sources name it (deb822 or one-line).
sources=""
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list /etc/apt/sources.list; do
  [ -s "$f" ] && grep -q -E '^(Types:|deb )' "$f" && sources="$sources $f"
done
[ -n "$sources" ] || { echo "$0: no apt sources on this machine" >&2; exit 2; }

if ! command -v mmdebstrap >/dev/null; then
  echo "Installing: mmdebstrap"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
fi

# The pristine root, keyed by what makes it: a change of sources or
# packages builds a new one.
key=$( { echo "$suite $include"; cat $sources; } | sha256sum | cut -c1-16)
pristine=$cache/pristine-$key
if [ ! -d "$pristine" ]; then
  echo "Building the pristine root (once): $pristine"
  mkdir -p "$cache"
  rm -rf "$pristine.tmp"
  mirrors=()
  for f in $sources; do mirrors+=("$f"); done
  mmdebstrap --quiet --variant=minbase --include="$include" "$suite" "$pristine.tmp" "${mirrors[@]}"
  mv "$pristine.tmp" "$pristine"
fi

work=$(mktemp -d /var/tmp/fresh-check.XXXXXX)
root=$work/root
log=$work/log.txt
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if grep -q " $work/" /proc/mounts; then
    echo "$0: a mount is left under $work" >&2
  elif [ "${FRESH_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cp -a "$pristine" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mnt() { mount "$@"; mounted+=("${@: -1}"); }
mnt -t proc proc "$root/proc"
mnt -t sysfs sys "$root/sys"
# A booted machine has its control groups mounted (slurmd stops without them).
if mountpoint -q /sys/fs/cgroup; then
  mnt --rbind /sys/fs/cgroup "$root/sys/fs/cgroup"
  mount --make-rslave "$root/sys/fs/cgroup"
fi
mnt --bind /dev "$root/dev"
# Private, so the mounts below stay in the root and never reach the host's /dev.
mount --make-private "$root/dev"
mnt -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
mnt -t tmpfs shm "$root/dev/shm"
cachenv=""
if [ "${FRESH_HOST_CACHES:-0}" = 1 ]; then
  mkdir -p /root/.cache/ccache "$root/root/.cache/ccache"
  mnt --bind /root/.cache/ccache "$root/root/.cache/ccache"
  mnt --bind /var/cache/apt/archives "$root/var/cache/apt/archives"
  # The same relative paths as a build under /work, so the host's entries hit.
  cachenv="CCACHE_DIR=/root/.cache/ccache CCACHE_BASEDIR=/root/repo CCACHE_NOHASHDIR=1
    CCACHE_MAXSIZE=20G CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi

git clone -q --no-local "$repo" "$root/root/repo"
git -C "$root/root/repo" checkout -q "$head"

orden="make $goal"
etiqueta="make $goal"
[ -n "$cachenv" ] && orden="apt-get -q update >/dev/null && apt-get install -y -q --no-install-recommends ccache >/dev/null && $orden"
if [ -n "$tests" ]; then
  etiqueta="ctest -R '$tests' (build/ only)"
  # Targets: FRESH_TARGETS, or every build-tree file the selected tests' commands name.
  orden='set -e; scripts/install-deps.sh test
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
    targets=${FRESH_TARGETS:-$(cd build && ctest -N -R "$FRESH_TESTS" --show-only=json-v1 |
      python3 -c "import json, os, sys
for t in json.load(sys.stdin)[\"tests\"]:
    for a in t.get(\"command\", []):
        if a.startswith(os.getcwd() + \"/\"):
            print(os.path.basename(a))" | sort -u |
      grep -Fxf <(cmake --build . --target help | sed -n "s/^\.\.\. \([^ ]*\).*/\1/p") || true)}
    echo "fresh-check: building: ${targets:-nothing (name the programs in FRESH_TARGETS)}"
    [ -n "$targets" ] && cmake --build build -j "$(nproc)" --target $targets
    cd build && ctest -R "$FRESH_TESTS" --output-on-failure -j "$(nproc)"'
  [ -n "$cachenv" ] && orden="apt-get -q update >/dev/null && apt-get install -y -q --no-install-recommends ccache >/dev/null && $orden"
fi
if [ "$goal" = deb ]; then
  etiqueta="make deb, apt install, the installed programs"
  orden='set -e; make deb
    apt install -y -q ./build/velmora_*.deb
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends man-db
    cd /tmp
    [ "$(command -v velmora)" = /usr/bin/velmora ]
    velmora -s -f /usr/share/velmora/examples/suma.s
    qz --convert /root/repo/tests/fixtures/images/gif/bits21x13.87a.gif /tmp/bits.png
    [ -s /tmp/bits.png ]
    qz --version
    man -w velmora
    echo "fresh-check: the package installs and its programs run"'
fi

echo "fresh-check: $etiqueta at ${head:0:12} in a clean $suite root ($work)"
start=$(date +%s)
set +e
# shellcheck disable=SC2086
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  DEBIAN_FRONTEND=noninteractive FRESH_TESTS="$tests" FRESH_TARGETS="${FRESH_TARGETS:-}" $cachenv \
  /bin/bash -c "cd /root/repo && $orden" </dev/null >"$log" 2>&1
status=$?
set -e
end=$(date +%s)
tail -n 25 "$log"
# Each test tree's count (make test runs two).
grep -E '^[0-9]+% tests passed' "$log" | sed 's/^/fresh-check: ctest: /' || true
[ "${FRESH_KEEP:-0}" = 1 ] && echo "log: $log"
# A failure keeps what explains it outside the root, which goes away.
if [ "$status" -ne 0 ] && [ "$goal" = test ]; then
  logs=$(mktemp -d /var/tmp/fresh-check-logs.XXXXXX)
  cp "$log" "$logs/log.txt"
  for tree in build build-san; do
    t=$root/root/repo/$tree/Testing/Temporary
    for f in LastTest.log LastTestsFailed.log; do
      [ -f "$t/$f" ] && cp "$t/$f" "$logs/$tree-$f"
    done
    if [ -f "$t/LastTestsFailed.log" ]; then
      sed "s/^[0-9]*:/fresh-check: failed in $tree: /" "$t/LastTestsFailed.log"
    fi
  done
  echo "fresh-check: test logs kept in $logs"
fi
secs=$((end - start))
printf 'fresh-check: %s: status %d, wall time %dm%02ds\n' "$etiqueta" "$status" $((secs / 60)) $((secs % 60))
exit "$status"

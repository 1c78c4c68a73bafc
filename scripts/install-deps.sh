#!/bin/sh
# Installs the Debian packages a goal needs, only those still missing, so a
# second run costs a dpkg query and nothing else.
#   scripts/install-deps.sh build   what building and running velmora needs
#   scripts/install-deps.sh test    that plus every test peer, the browser build and the
#                                   Debian tools that check the package and the man pages
#   scripts/install-deps.sh web     what the browser build (make web) needs
#   scripts/install-deps.sh deb     what building the Debian package (make deb) needs
set -e
build="build-essential cmake make flex bison pkg-config libx11-dev libjpeg-dev libgif-dev
       libpng-dev libtiff-dev libwebp-dev"
test="$build libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
      python3 xvfb x11-utils x11-apps x11-xserver-utils x11-xkb-utils xdotool libxtst-dev xclip xsel
      netpbm imagemagick ghostscript libjpeg-turbo-progs chromium gzip
      parallel libxml2-utils webp libtiff-tools pngcheck emscripten node-acorn
      lintian desktop-file-utils shared-mime-info man-db groff-base dpkg-dev fakeroot file
      slurmctld slurmd slurm-client munge valgrind"
web="$build python3 emscripten node-acorn"
deb="$build dpkg-dev file"
case "$1" in
  build) want=$build ;;
  test)  want=$test ;;
  web)   want=$web ;;
  deb)   want=$deb ;;
  *) echo "uso: $0 build|test|web|deb" >&2; exit 2 ;;
esac
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
# axe-core from npm: the accessibility rules the browser page's test runs in
# the page (tests/sim/web). Pinned, in a folder of its own.
AXE_DIR=/usr/local/share/velmora-pruebas
if [ "$1" = test ] && [ ! -f "$AXE_DIR/node_modules/axe-core/axe.min.js" ] && command -v npm >/dev/null; then
  $SUDO npm install --no-save --no-audit --no-fund --prefix "$AXE_DIR" axe-core@4.14.1 >/dev/null
fi
missing=""
for p in $want; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
# Another install running at the same time holds the lock: wait for it.
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $missing

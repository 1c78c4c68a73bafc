#!/bin/sh
# Drives the widget gallery with xdotool as a user would and checks what it
# prints for each action. Every wait is bounded and names its step.
#   gallery-test.sh GALLERY [-mono]   (under with-xvfb.sh)
set -u
gallery=$1
shift
out=$(mktemp)
"$gallery" "$@" >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT

waitfor() {  # PATTERN STEP: wait (at most 10 s) for a line of the output
  i=0
  while ! grep -q -- "$1" "$out"; do
    i=$((i + 1))
    if [ $i -gt 200 ]; then
      echo "gallery-test: no '$1' after 10 s (step: $2); output so far:" >&2
      cat "$out" >&2
      exit 1
    fi
    sleep 0.05
  done
}

waitfor '^ready ' start
wid=$(sed -n 's/^ready //p' "$out")
click() { xdotool mousemove --window "$wid" "$1" "$2" mousedown 1 sleep 0.2 mouseup 1; }

click 50 22;   waitfor '^push 1$' 'push button'
click 140 22;  waitfor '^toggle 1 lit 1$' 'toggle button'
click 17 77;   waitfor '^radio 1 which 1$' 'radio button'
click 17 97;   waitfor '^radio 0 which 1$' 'inactive radio button'
click 107 57;  waitfor '^check 1 val 1$' 'check button'

# The "Display" menu (fixed font: title band 19, rows 16): pop-up top at
# y 89 plus its border; release on row 2, then on the separator.
xdotool mousemove --window "$wid" 140 100 mousedown 1 sleep 0.3 \
  mousemove --window "$wid" 140 152 sleep 0.2 mouseup 1
waitfor '^menu display 2$' 'menu item'
xdotool mousemove --window "$wid" 140 100 mousedown 1 sleep 0.3 \
  mousemove --window "$wid" 140 168 sleep 0.2 mouseup 1
waitfor '^menu display -1$' 'menu separator'

click 540 245; waitfor '^scroll v 1 (+1)$' 'scrollbar arrow'
click 448 142; waitfor '^dial 1$' 'dial button'

click 50 212
sleep 0.3;     xdotool key Return;  waitfor '^confirm 0$' 'confirm by Return'
click 135 212
sleep 0.3;     xdotool key Escape;  waitfor '^notice 0$' 'notice by Escape'
click 220 212
sleep 0.3;     xdotool type abc; xdotool key Return; waitfor "^prompt 0 'abc'$" 'prompt'
click 305 212
sleep 0.3;     xdotool key BackSpace type 7; xdotool key a; waitfor '^grab 1 hide 0 delay 7$' 'grab'

xdotool mousemove --window "$wid" 300 280 key q
waitfor '^quit$' quit
wait $pid

#!/usr/bin/env bash
# End-to-end: fast-forward and rewind on the demo cartridge, held on the left layer (Tab is
# LTRIGGER, the arrows RIGHT and LEFT). The emulated time is read from the BIOS's frame counter
# (JIFFY, 0FC9Eh, counted by every VBlank interrupt) in save states made with the save hotkey
# (LTRIGGER+B: Tab with left Alt).
. "$(dirname "$0")/lib/e2e.sh" "$1"
demo="$build/demo/demo.rom"
[ -s "$demo" ] || fail "no demo cartridge at $demo"
e2e_run_folder
cp "$demo" "$run/carta.rom"
e2e_start
await_first_menu
key Escape
await running emulation

state="$run/save/sav_carta_0.sta"
# jiffy: saves a state with the hotkey and prints the frame counter it holds (RAM segment 0
# holds page 3, so 0FC9Eh is byte 3C9Eh of RAM, which starts at byte 1790 of the file).
jiffy() {
  e2e_hotkey_state "$state"
  "$python" -c 'import sys; d = open(sys.argv[1], "rb").read(); o = 1790 + 0x3C9E; print(d[o] | d[o + 1] << 8)' "$state"
}
now() { date +%s.%N; }
# hold KEY SECONDS: KEY held on the left layer.
hold() {
  xdotool keydown Tab; sleep 0.1; xdotool keydown "$1"; sleep "$2"
}
let_go() { xdotool keyup "$1"; sleep 0.05; xdotool keyup Tab; }
e2e_checks <<'PY'
from look import *
# ">>" or "<<" in white at the top right of the screen.
run({"mark": lambda p, args: p.count(WHITE, 380, 0, 399, 14) > p.area(10)})
PY
# Fast-forward: at least five times the normal speed while held, the mark shown.
j0=$(jiffy)
t0=$(now)
hold Right 1.5
shot fast
look "$work/fast.png" mark || { keep fast; fail "no >> while fast-forwarding"; }
sleep 1.5
t1=$(now)
let_go Right
j1=$(jiffy)
speed=$("$python" -c "print(round(($j1 - $j0) / 50 / ($t1 - $t0), 1))")
echo "fast-forward: $((j1 - j0)) frames in $("$python" -c "print(round($t1 - $t0, 2))") s: ${speed}x"
"$python" -c "import sys; sys.exit(0 if $speed >= 5 else 1)" || fail "fast-forward ran at ${speed}x"
# Released: normal speed at once.
j2=$(jiffy)
sleep 2
j3=$(jiffy)
frames=$((j3 - j2))
echo "after release: $frames frames in about 2.4 s"
[ "$frames" -lt 200 ] || fail "still fast after the release ($frames frames)"

# Rewind: 20 s of play with a picture every half second, then rewind held for 5 s.
start=$(now)
for n in $(seq 0 39); do
  shot "play_$n"
  echo "$n $("$python" -c "print($(now) - $start)")" >>"$work/times"
  sleep 0.4
done
jr=$(jiffy)
rewind_start=$("$python" -c "print($(now) - $start)")
hold Left 5
shot rewound
look "$work/rewound.png" mark || { keep rewound; fail "no << while rewinding"; }
let_go Left
jb=$(jiffy)
back=$("$python" -c "print(round(($jr - $jb) / 50, 1))")
echo "rewind: back $back s of emulated time"
"$python" -c "import sys; sys.exit(0 if 3.5 <= $back <= 7.5 else 1)" || fail "rewind went back $back s"
# The rewound picture is one shown then (the demo keeps a screen 4 s: any shot of that screen;
# its sprites move, so a few thousand pixels may differ, where two screens differ in most).
match=""
while read -r n t; do
  if [ "$(differing "$work/rewound.png" "$work/play_$n.png" 2%)" -lt 25000 ]; then
    match="$match $("$python" -c "print(round($rewind_start - $t, 1))")"
  fi
done <"$work/times"
echo "the rewound picture was shown this long before the rewind:$match"
[ -n "$match" ] || { keep rewound; fail "the rewound picture was never shown"; }
"$python" -c "import sys; sys.exit(0 if any(3 <= float(m) <= 8 for m in '$match'.split()) else 1)" ||
  fail "the rewound picture is not one of about 5 s before"
# Play goes on from there.
j4=$(jiffy)
sleep 1
j5=$(jiffy)
[ "$j5" -gt "$j4" ] || fail "play did not go on after the rewind"
alive
e2e_close
echo "fast-forward and rewind work"

#!/usr/bin/env bash
# End-to-end: the program's own sound. Our cartridge psg_tone.rom plays a 1 kHz tone by writing
# the PSG's volume register about 8,000 times a second. The real program under Xvfb plays it
# through SDL's disk audio driver (the device's stream as a file), the headless runner writes
# its WAV; both must hold the tone within 1 %, and the program's stream must be the WAV's
# samples at the program's gain (the output volume 50: half), sample for sample.
. "$(dirname "$0")/lib/e2e.sh" "$1"
tone="$build/tests/data/cartridges/psg_tone.rom"
[ -s "$tone" ] || fail "no tone cartridge at $tone"
e2e_run_folder
cp "$tone" "$run/carta.rom"

"$build/msx-headless" --dir "$run" --frames 400 --wav "$work/headless.wav" || fail "the headless run failed"

e2e_sound_file="$work/device.raw"
e2e_start
await_first_menu
key Escape
await running emulation
# The tone for three seconds in the device's stream (the C-BIOS start before it plays none), as
# fast as the device plays it; a loaded machine may take longer.
tone_seconds() {
  "$python" - "$work/device.raw" <<'PY'
import os, struct, sys
data = open(sys.argv[1], 'rb').read() if os.path.exists(sys.argv[1]) else b''
n = len(data) // 4
left = struct.unpack('<%dh' % (2 * n), data[:4 * n])[0::2] if n else ()
loud = [i for i, v in enumerate(left) if abs(v) > 500]
print(int((loud[-1] - loud[0]) / 44100) if loud else 0)
PY
}
for _ in $(seq 60); do
  alive
  [ "$(tone_seconds)" -ge 3 ] && break
  sleep 0.5
done
e2e_close
[ -s "$work/device.raw" ] || fail "the disk audio driver wrote nothing"

"$python" - "$work/headless.wav" "$work/device.raw" <<'PY' || fail "the sounds differ"
import struct, sys

def left(data):
    n = len(data) // 4
    return list(struct.unpack('<%dh' % (2 * n), data[:4 * n]))[0::2]

wav = left(open(sys.argv[1], 'rb').read()[44:])
device = left(open(sys.argv[2], 'rb').read())

def tone_span(x):
    loud = [i for i, v in enumerate(x) if abs(v) > 500]
    if not loud:
        sys.exit('no tone at all')
    return loud[0], loud[-1]

def frequency(x, a, b):
    rising = sum(1 for i in range(a + 1, b) if x[i - 1] < 0 <= x[i])
    return rising * 44100 / (b - a)

ok = True
for name, x in (('headless WAV', wav), ('program', device)):
    a, b = tone_span(x)
    # A tenth of a second in, for the high-pass to settle, to the end.
    f = frequency(x, a + 4410, b)
    print('%s: %.1f Hz over %.2f s' % (name, f, (b - a - 4410) / 44100))
    ok = ok and abs(f - 1000) <= 10

# The program's stream is the WAV's samples times 64/128: find a stretch of it in the WAV.
half = [int(v * 64 / 128) for v in wav]
where = {}
for i in range(len(half) - 8):
    where.setdefault(tuple(half[i:i + 8]), []).append(i)
a, b = tone_span(device)
window = 2000
matched = 0
for start in range(a + 44100, b - window, 22050):
    for c in where.get(tuple(device[start:start + 8]), []):
        if half[c:c + window] == device[start:start + window]:
            matched += 1
            break
print('stretches of the program found in the WAV: %d' % matched)
ok = ok and matched >= 2
sys.exit(0 if ok else 1)
PY
echo "the program plays the tone the headless runner records"

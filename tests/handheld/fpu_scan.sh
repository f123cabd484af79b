#!/usr/bin/env bash
# Fails when the emulator's own code built for the handheld holds a floating-point instruction
# or calls a floating-point routine: the handheld has no FPU, so each such instruction would
# trap into the kernel's emulation. Prints the functions that hold them.
#   fpu_scan.sh OBJDUMP NM FILE...     (object files, archives or the linked program)
set -euo pipefail
objdump=$1
nm=$2
shift 2
[ $# -gt 0 ] || { echo "usage: fpu_scan.sh OBJDUMP NM FILE..." >&2; exit 2; }

# MIPS FPU (coprocessor 1) instructions: arithmetic, conversions and compares by format,
# register moves, FPU branches, loads and stores, and the integer moves on FPU conditions.
fpu='^((add|sub|mul|div|abs|neg|mov|sqrt|cvt|trunc|round|ceil|floor|madd|msub|nmadd|nmsub|recip|rsqrt|movf|movt|movz|movn)\.[a-z.]+|c\.[a-z]+\.(s|d|ps)|m[ft]h?c1|[cm][ft]c1|bc1[ft]l?|[ls][wd]x?c1|[ls]uxc1|movf|movt)$'
# The compiler's floating-point helpers and the maths library.
calls='^(__(add|sub|mul|div|neg|cmp|eq|ne|lt|le|gt|ge|unord)[sdt]f[23]|__float(un)?[sdt]i[sdt]f|__fix(uns)?[sdt]f[sdt]i|__extend[sdt]f[sdt]f2|__trunc[sdt]f[sdt]f2|__pow[sdt]i2|(a?sin|a?cos|a?tan|atan2|sinh|cosh|tanh|exp|exp2|expm1|log|log10|log2|log1p|pow|sqrt|cbrt|hypot|ldexp|frexp|modf|fmod|floor|ceil|round|lround|llround|trunc|rint|lrint|nearbyint|fabs|copysign)[fl]?)$'

status=0
for f in "$@"; do
  [ -e "$f" ] || { echo "fpu_scan: $f: no such file" >&2; exit 2; }
  found=$("$objdump" -d --no-show-raw-insn "$f" | awk -v re="$fpu" '
    /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
    /^ +[0-9a-f]+:\t/ { split($0, part, "\t"); if (part[2] ~ re) count[fn " " part[2]]++ }
    END { for (k in count) print "  " k " (" count[k] "x)" }' | sort)
  used=$("$nm" -u "$f" 2>/dev/null | awk '{ print $NF }' | sed 's/@.*//' | grep -E "$calls" | sort -u || true)
  if [ -n "$found" ] || [ -n "$used" ]; then
    status=1
    echo "$f: floating point"
    [ -n "$found" ] && echo "$found"
    [ -n "$used" ] && echo "$used" | sed 's/^/  calls /'
  fi
done
if [ $status = 0 ]; then echo "fpu_scan: no floating point in $# files"; fi
exit $status

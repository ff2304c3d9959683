#!/usr/bin/env bash
# Benchmark of sphergen-import and of the road from a structure file to a picture.
#
# 1. A mmCIF file of about 10^6 atoms, made by the gemmi program from 4JSV.pdb (22,194 atoms):
#    the PDB file gets MTRIX records for 45 more copies, each moved by a translation, and
#    `gemmi convert --expand-ncs=num` writes the 46 copies (1,020,924 atoms, 46 x 4 chains)
#    as one model. sphergen-import of it is timed beside `gemmi convert` reading and writing
#    it (mmCIF to mmCIF), on all CPUs and on 2 and 4 (taskset), with each one's peak memory.
# 2. The whole road from 4JSV.pdb to a 640 x 480 PNG: `sphergen-scene --render 4JSV.pdb`
#    (import, convert, scene, POV-Ray) beside PyMOL (`show spheres; orient; ray 640,480`)
#    and Open Babel's POV-Ray output rendered by POV-Ray. Open Babel's scene stops POV-Ray
#    on magnesium (`undeclared identifier`) and needs its include directory by hand, so it
#    is timed on 4JSV without its six Mg atoms, with +L/usr/share/povray/include.
#
#   bench/import.sh [BUILD_DIR] [--runs N] [--copies N]      (default build/, 5 runs, 46)
#
# Needs hyperfine, /usr/bin/time (Debian package time), gemmi, python3-pdbfixer (4JSV.pdb),
# povray, and for the comparison pymol, openbabel and povray-includes. Scratch files go to a
# directory under ${TMPDIR:-/var/tmp}, removed at the end (the 10^6-atom mmCIF is ~90 MB).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
fi
runs=5
copies=46
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --copies) copies="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
pdb=/usr/lib/python3/dist-packages/pdbfixer/tests/data/4JSV.pdb
for tool in hyperfine gemmi povray "$build/sphergen-import" "$build/sphergen-scene"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -r "$pdb" ] || { echo "missing: $pdb (Debian package python3-pdbfixer)" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/var/tmp}/sphergen-import-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "machine: $(nproc) CPUs, $(uname -r); gemmi $(gemmi --version 2>&1 | head -1)"

# --- 1. The 10^6-atom mmCIF.
# MTRIX records (PDB columns: MTRIXn 1-6, serial 8-10, matrix 11-40, vector 46-55, and a
# blank column 60 for an operator to apply) ahead of the first atom record.
awk -v copies="$copies" '
  !done && /^(ATOM|HETATM)/ {
    for (i = 2; i <= copies; i++) {
      dx = ((i - 1) % 7) * 160.0; dy = int((i - 1) / 7) * 160.0
      printf "MTRIX1 %3d  1.000000  0.000000  0.000000     %10.5f\n", i, dx
      printf "MTRIX2 %3d  0.000000  1.000000  0.000000     %10.5f\n", i, dy
      printf "MTRIX3 %3d  0.000000  0.000000  1.000000     %10.5f\n", i, 0.0
    }
    done = 1
  }
  { print }' "$pdb" > tiled.pdb
gemmi convert --expand-ncs=num tiled.pdb big.cif
"$build/sphergen-import" big.cif BIG > /dev/null 2> counts.txt
echo "mmCIF: $(du -m big.cif | cut -f1) MB; $(cat counts.txt)"

peak() {  # the peak resident memory of a command, in MB
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.0f", $1 / 1024}'
}
for cpus in all 0-3 0-1; do
  pin=()
  [ "$cpus" = all ] || pin=(taskset -c "$cpus")
  hyperfine --runs "$runs" --warmup 1 --export-json "times-$cpus.json" --style basic \
    -n "gemmi convert" "${pin[*]} gemmi convert big.cif copy.cif" \
    -n "sphergen-import" "${pin[*]} $build/sphergen-import big.cif BIG" > "hyperfine-$cpus.txt"
  python3 - "$cpus" "times-$cpus.json" <<'EOF'
import json, sys
cpus, path = sys.argv[1], sys.argv[2]
results = {r["command"]: r for r in json.load(open(path))["results"]}
g, s = results["gemmi convert"], results["sphergen-import"]
print("CPUs %-4s  gemmi convert %.3f s (%.3f to %.3f)  sphergen-import %.3f s (%.3f to %.3f)"
      "  ratio %.2f" % (cpus, g["median"], g["min"], g["max"], s["median"], s["min"], s["max"],
                        s["median"] / g["median"]))
EOF
done
echo "peak memory: gemmi convert $(peak gemmi convert big.cif copy.cif) MB," \
     "sphergen-import $(peak "$build/sphergen-import" big.cif BIG) MB"

# --- 2. 4JSV.pdb to a 640 x 480 PNG.
cp "$pdb" 4JSV.pdb
awk 'substr($0, 1, 6) != "HETATM" || substr($0, 77, 2) != "MG"' 4JSV.pdb > 4jsv-nomg.pdb
commands=(-n "sphergen-scene --render 4JSV.pdb" "$build/sphergen-scene --render 4JSV.pdb")
if command -v pymol >/dev/null; then
  # Debian's pymol runs with the system's python3.
  commands+=(-n "pymol ray" "env PATH=/usr/bin:/bin pymol -cq 4JSV.pdb -d 'hide everything; show spheres; orient; ray 640,480; png pymol.png'")
fi
hyperfine --runs "$runs" --warmup 1 --style basic --export-json road.json "${commands[@]}" > road.txt
python3 - road.json <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("%-34s %.2f s (%.2f to %.2f), user %.2f s, system %.2f s"
          % (r["command"], r["median"], r["min"], r["max"], r["user"], r["system"]))
EOF
# Open Babel's scene: one run each of obabel and of POV-Ray, which is given at most
# OB_LIMIT seconds (its camera stands 10 A from the atoms' centre, inside the protein).
ob_limit=${OB_LIMIT:-900}
if command -v obabel >/dev/null && [ -r /usr/share/povray-3.7/include/colors.inc ]; then
  /usr/bin/time -f 'obabel -opov (no Mg): %e s wall, %U s user' obabel 4jsv-nomg.pdb -O ob.pov 2>&1 |
    grep wall
  status=0
  /usr/bin/time -o povray.time -f 'povray of it: %e s wall, %U s user, %S s system' \
    timeout "$ob_limit" povray +Iob.pov +Oob.png +W640 +H480 +A -D +L/usr/share/povray/include \
    > povray.log 2>&1 || status=$?
  cat povray.time
  [ "$status" = 124 ] && echo "povray of it: not finished after $ob_limit s (stopped)"
  [ "$status" = 0 ] || [ "$status" = 124 ] || echo "povray of it: failed with status $status"
fi

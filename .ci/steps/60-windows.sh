#!/usr/bin/env bash
# The Windows build: its unit tests and the end-to-end tests under Wine, the same bytes as
# the Linux build for every bundled molecule and fixture and for the importer's real
# structure files, and the release zip. Open Babel for Windows is built by the check on a
# fresh machine (scripts/cross-openbabel.sh: under 2 minutes with 3 jobs) and kept in
# /var/cache/sphergen for the runs after it; the release's configuration finds it there.
set -euo pipefail
scripts/windows-check.sh build-windows
cmake --workflow --preset windows

# The zip as a user meets it: unpacked into a fresh folder, and a structure file rendered
# in its examples folder as README.txt says, with the tests' stand-in for POV-Ray on PATH.
fresh=build-windows/fresh
rm -rf "$fresh"
mkdir -p "$fresh/bin"
unzip -q build-windows-release/sphergen-*-windows-x86_64.zip -d "$fresh"
cp build-windows/target/tests/fake_renderer.exe "$fresh/bin/povray.exe"
cp /usr/lib/python3/dist-packages/pdbfixer/tests/data/4JSV.pdb "$fresh"/sphergen-*/examples/
export WINEPREFIX=$PWD/build-windows/wine-fresh WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
rendered=$(cd "$fresh"/sphergen-*/examples &&
  WINEPATH="Z:$(realpath ../../bin | tr / '\\')" "$wine" cmd /c '..\sphergen-scene --render 4JSV.pdb' \
    </dev/null 2>&1)
echo "$rendered"
grep -q '^Wrote 4JSV.png (640 x 480)' <<<"$rendered" ||
  { echo "the unpacked zip did not render 4JSV.pdb"; exit 1; }

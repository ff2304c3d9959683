#!/usr/bin/env bash
# The Debian package: lintian finds no error and no warning in it, it recommends POV-Ray,
# the example scene renders from a copy of its installed folder, and it holds the Slurm
# scripts.
set -euo pipefail
rm -rf build-package
cmake --workflow --preset package
debs=(build-package/*.deb)
[ "${#debs[@]}" -eq 1 ] || { echo "expected one package in build-package/: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

# --allow-root: CI runs as root; lintian only reads the package.
lintian --allow-root --fail-on error,warning "$deb"

dpkg-deb -f "$deb" Recommends | grep -qw povray ||
  { echo "$deb does not recommend povray" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
for file in usr/share/sphergen/molecule.pov usr/share/sphergen/CAFFEINE.dat; do
  [ -f "$work/root/$file" ] || { echo "$deb holds no $file" >&2; exit 1; }
done
# The Slurm scripts: turn.sh is run, the job scripts it submits sit beside it.
for script in turn.sh render-frames.sbatch join-frames.sbatch; do
  [ -x "$work/root/usr/share/sphergen/slurm/$script" ] ||
    { echo "$deb holds no executable usr/share/sphergen/slurm/$script" >&2; exit 1; }
done
cp -r "$work/root/usr/share/sphergen" "$work/example"
(
  cd "$work/example"
  "$work/root/usr/bin/sphergen" caffeine
  povray +Imolecule.pov +Omolecule.png +W160 +H120 -D -P >povray.log 2>&1 ||
    { cat povray.log; exit 1; }
  if grep -E 'Parse (Error|Warning)' povray.log; then exit 1; fi
  [ -s molecule.png ]
)
echo "package clean: $deb"

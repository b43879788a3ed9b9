#!/usr/bin/env bash
# Runs torqad on the bundled example instruction file: $1 is the folder with the programs,
# $2 the work folder. Shows the console output and then the listing, then searches the same
# data from random starting atoms and prints the best CC. Any program that fails ends the
# demo with its status.
set -euo pipefail
bin=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
cp "$here"/torqad/* "$work"/
cd "$work"
"$bin"/torqad/torqad semet_fa
echo
echo "----------------------------- semet_fa.lst -----------------------------"
cat semet_fa.lst

# The same data searched from random starts (no PATS), a few tries with a fixed seed. sed
# prints the Try lines whether or not there are any; a failure of torqad still ends the demo.
sed -e '/^PATS/d' -e 's/^NTRY.*/NTRY 20/' semet_fa.ins > semet_random.ins
cp semet_fa.hkl semet_random.hkl
echo
echo "------------------------ random starts: semet_random ------------------------"
"$bin"/torqad/torqad semet_random | sed -n -E '/^ Try +[0-9]+,/p'
best=$(sed -n -E 's/^ Try +[0-9]+, CC All.*best +([0-9.]+).*/\1/p' semet_random.lst | tail -1)
echo
echo "Best CC(all) from random starts: ${best:-none}"

# The whole path as a user takes it: torqac prepares the SAD data and writes xx_fa.ins with
# PATS; torqad searches xx_fa from Patterson-seeded starts (fixed SEED, ten tries).
mkdir -p "$work"/torqac-path
cd "$work"/torqac-path
cp "$here"/sad-semet/peak.sca .
if ! printf 'CELL 0.9792 63.4 63.4 83.8 90 90 120\nSPAG P61\nSAD peak.sca\nFIND 4\nSFAC SE\n' |
  "$bin"/torqac/torqac xx > torqac.out; then
  cat torqac.out
  exit 1
fi
sed -i -e 's/^NTRY.*/NTRY 10/' xx_fa.ins
echo
echo "------------------- torqac, then torqad xx_fa (PATS) -------------------"
"$bin"/torqad/torqad xx_fa | sed -n -E '/^ (PSUM|Try +[0-9]+,)/p'
echo
echo "----------------------------- xx_fa.res -----------------------------"
cat xx_fa.res

#!/usr/bin/env bash
# Runs torqaa from the build folder $1 on the bundled absorption example, in the folder $2:
# a small crystal measured in many orientations with a known smooth absorption.
set -euo pipefail
bin=$1
work=$2/torqaa
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
cp "$here/torqaa/absorb.fcf" "$here/torqaa/absorb.raw" "$work/"
cd "$work"
"$bin/torqaa/torqaa" -e4 -o3 absorb
echo
echo "First records of the corrected file absorb.hkl:"
head -5 absorb.hkl

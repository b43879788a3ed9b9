#!/usr/bin/env bash
# Runs torqad on the bundled example instruction file: $1 is the folder with the programs,
# $2 the work folder. Shows the console output and then the listing.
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

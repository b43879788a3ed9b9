#!/usr/bin/env bash
# Runs torqac on the bundled SeMet SAD example: $1 is the folder with the programs, $2 the
# work folder. Writes semet.hkl and semet_fa.ins there and shows the console output.
set -euo pipefail
bin=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
cp "$here"/sad-semet/* "$work"/
cd "$work"
"$bin"/torqac/torqac semet < torqac-input.txt

#!/usr/bin/env bash
# Runs the README's SAD recipe on the bundled example: $1 is the folder with the programs, $2
# the work folder. torqac prepares the data, torqad finds the Se substructure (the full 100
# tries), and torqae phases from it and from its inverted copy (-i), with 20 cycles of density
# modification at 45 % solvent, the Se atoms counted in the native data (-h) and revised sites
# (-b). Shows the Overall CC, the cycle reports, the pseudo-free CC of both hands and the
# revised sites: the figures the README quotes.
set -euo pipefail
"$(dirname "$0")"/demo-recipe.sh "$1" "$2/torqae-sad" sad-semet "-m20 -s0.45 -h -b" SE

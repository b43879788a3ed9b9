#!/usr/bin/env bash
# Runs the README's S-SAD recipe on the bundled measured data of lysozyme: $1 is the folder with
# the programs, $2 the work folder. torqac prepares the data with the search cut to 1.9 A and
# four disulfides sought (SHEL 999 1.9, DSUL 4), torqad finds the ten S (the full 100 tries),
# and torqae phases from them and from their inverted copy (-i), with 20 cycles of density
# modification at 38 % solvent, the S atoms counted in the native data (-h) and revised sites
# (-b). Shows the figures the README quotes.
set -euo pipefail
"$(dirname "$0")"/demo-recipe.sh "$1" "$2/ssad-lysozyme" ssad-lysozyme "-m20 -s0.38 -h -b" S

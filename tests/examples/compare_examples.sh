#!/usr/bin/env bash
# Runs the bundled examples with the programs of the build folder $1 and compares their
# console output and result files (times masked) with tests/examples/expected, the outputs
# the programs gave before their code was restructured. Any difference fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/run_examples.sh" "$1" "$work"
diff -r "$here/expected" "$work/out"

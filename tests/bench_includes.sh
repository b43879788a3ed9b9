#!/usr/bin/env bash
# The benchmarks build without the tests (-DTORQA_TESTS=OFF -DTORQA_BENCH=ON): every header a
# benchmark includes in quotes must come from the programs, common/, support/ or bench/ itself.
set -euo pipefail
root=$1
status=0
while IFS=: read -r file line text; do
  [[ "$text" =~ \#include\ \"([^\"]+)\" ]] || continue
  header=${BASH_REMATCH[1]}
  case "$header" in
    common/* | torqac/* | torqad/* | torqae/* | torqaa/* | support/* | bench/*)
      [[ -f "$root/$header" ]] && continue ;;
  esac
  echo "$file:$line includes \"$header\", which a build without the tests does not have"
  status=1
done < <(cd "$root" && grep -n '#include "' bench/*.cpp bench/*.hpp support/*.hpp support/*/*.hpp 2>/dev/null)
exit $status

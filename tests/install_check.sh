#!/usr/bin/env bash
# The install rule puts the four programs, and only them, in <prefix>/bin, and the installed
# programs run from there: $1 is the build folder.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for prog in torqac torqad torqae torqaa; do
  if [ ! -x "$prefix/bin/$prog" ]; then
    echo "not installed: bin/$prog" >&2
    exit 1
  fi
done
extra=$(find "$prefix" -type f | sed "s|^$prefix/||" | grep -v -x -E 'bin/torqa[cdea]' || true)
if [ -n "$extra" ]; then
  echo "installed beyond the programs:" >&2
  echo "$extra" >&2
  exit 1
fi
# Without a stem torqac prints its banner and help text and ends normally.
out=$(cd "$prefix" && bin/torqac </dev/null)
case $out in
  *TORQAC*) ;;
  *) echo "installed torqac printed no banner" >&2; exit 1 ;;
esac

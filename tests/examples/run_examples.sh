#!/usr/bin/env bash
# Runs the bundled examples with the programs of the build folder $1 in the work folder $2 and
# leaves there, per example, the console output and the result files with clock times and CPU
# times masked (large reflection files as their SHA-256 sums), ready to compare with
# tests/examples/expected.
set -euo pipefail
bin=$(cd "$1" && pwd)
work=$2
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Times of day, dates and CPU seconds change from run to run; everything else must not.
mask() {
  sed -E \
    -e 's/[0-9]{2}:[0-9]{2}:[0-9]{2} on [0-9]{2} [A-Z][a-z]{2} [0-9]{4}/hh:mm:ss on dd Mon yyyy/g' \
    -e 's/finished at [0-9]{2}:[0-9]{2}:[0-9]{2}/finished at hh:mm:ss/g' \
    -e 's/Total time: *[0-9.]+ secs/Total time: t secs/' \
    -e 's/^( +)[0-9]+\.[0-9] - /\1t.t - /' \
    -e 's/TIME +[0-9]+ SECS/TIME t SECS/' \
    "$@"
}

# Keeps a result file: small text files whole, reflection files as their checksum.
keep() {
  local case_dir=$1 file=$2
  case "$file" in
    *.hkl | *.phs | *.pha) sha256sum <"$file" | cut -d' ' -f1 >"$case_dir/$file.sha256" ;;
    *) mask "$file" >"$case_dir/$file" ;;
  esac
}

# torqac on the SAD, MAD and SIRAS examples.
run_torqac() {
  local name=$1 data_lines=$2
  shift 2
  local dir=$work/run/$name out=$work/out/$name
  rm -rf "$dir" "$out"
  mkdir -p "$dir" "$out"
  for file in "$@"; do cp "$examples/$file" "$dir/"; done
  (cd "$dir" && printf 'CELL 0.9792 63.4 63.4 83.8 90 90 120\nSPAG P61\nFIND 4\nSFAC SE\n%b' "$data_lines" |
    "$bin/torqac/torqac" xx >console.txt)
  mask "$dir/console.txt" >"$out/console.txt"
  for file in xx.hkl xx_fa.hkl xx_fa.ins; do (cd "$dir" && keep "$out" "$file"); done
}
run_torqac torqac-sad 'SAD peak.sca\n' sad-semet/peak.sca
run_torqac torqac-mad 'PEAK peak.sca\nINFL infl.sca\nHREM hrem.sca\n' mad-semet/peak.sca mad-semet/infl.sca \
  mad-semet/hrem.sca
run_torqac torqac-siras 'NAT native.sca\nSIRA deriv.sca\n' siras-hg/native.sca siras-hg/deriv.sca

# torqad on its example: Patterson-seeded tries with the fixed seed of the example, a few only.
dir=$work/run/torqad out=$work/out/torqad
rm -rf "$dir" "$out"
mkdir -p "$dir" "$out"
sed -e 's/^NTRY.*/NTRY 4/' "$examples/torqad/semet_fa.ins" >"$dir/semet_fa.ins"
cp "$examples/torqad/semet_fa.hkl" "$dir/"
(cd "$dir" && "$bin/torqad/torqad" semet_fa >console.txt)
mask "$dir/console.txt" >"$out/console.txt"
for file in semet_fa.lst semet_fa.res semet_fa.pdb; do (cd "$dir" && keep "$out" "$file"); done

# torqaa on its example.
dir=$work/run/torqaa out=$work/out/torqaa
rm -rf "$dir" "$out"
mkdir -p "$dir" "$out"
cp "$examples/torqaa/absorb.fcf" "$examples/torqaa/absorb.raw" "$dir/"
(cd "$dir" && "$bin/torqaa/torqaa" -e4 -o3 absorb >console.txt)
mask "$dir/console.txt" >"$out/console.txt"
(cd "$dir" && keep "$out" absorb.hkl)

# torqae on the SAD example prepared by torqac above, from recorded torqad sites: the normal mode
# with revised sites, the same with the inverted substructure, and phasing from the atoms of xx.ins.
run_torqae() {
  local name=$1 ins=$2
  shift 2
  local dir=$work/run/$name out=$work/out/$name
  rm -rf "$dir" "$out"
  mkdir -p "$dir" "$out"
  cp "$work/run/torqac-sad/xx.hkl" "$work/run/torqac-sad/xx_fa.hkl" "$dir/"
  cp "$here/torqae/xx_fa.res" "$dir/$ins"
  (cd "$dir" && "$bin/torqae/torqae" "$@" >console.txt)
  mask "$dir/console.txt" >"$out/console.txt"
  for file in "$dir"/*.lst "$dir"/*.phs "$dir"/*.pha "$dir"/*.hat; do
    if [ -e "$file" ]; then (cd "$dir" && keep "$out" "$(basename "$file")"); fi
  done
}
here=$(cd "$(dirname "$0")" && pwd)
run_torqae torqae-normal xx_fa.res xx xx_fa -m5 -b
run_torqae torqae-inverted xx_fa.res xx xx_fa -m5 -b -i
run_torqae torqae-atoms xx.ins xx -m5

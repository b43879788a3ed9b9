#!/usr/bin/env bash
# Runs one of the README's recipes on a bundled example: $1 is the folder with the programs, $2
# the work folder, $3 the example's folder in examples/ (its .sca files and its torqac-input.txt),
# $4 torqae's switches and $5 the element of the sites as xx_fa.res names them. torqac prepares
# the data, torqad finds the substructure (the tries its instructions ask for), and torqae phases
# from it and from its inverted copy (-i). Shows the Overall CC, the cycle reports, the
# pseudo-free CC of both hands and the revised sites: the figures the README quotes. Any program
# that fails shows its console output and ends the demo with its status.
set -euo pipefail
bin=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
example=$here/$3
switches=$4
element=$5
mkdir -p "$work"
cd "$work"

# Runs a program with its console output going to the file $1.
run() {
  local out=$1
  shift
  local status=0
  "$@" > "$out" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$out"
    echo "** $(basename "$1") ended with exit status $status **" >&2
    exit "$status"
  fi
}

cp "$example"/*.sca .
run torqac.out "$bin"/torqac/torqac xx < "$example"/torqac-input.txt
run torqad.out "$bin"/torqad/torqad xx_fa
echo "------------------------- substructure from torqad -------------------------"
sed -n -E "/^$element[0-9]/p" xx_fa.res

for hand in "" "-i"; do
  echo
  echo "------------------ torqae xx xx_fa $switches${hand:+ $hand} ------------------"
  start=$(date +%s.%N)
  # The switches are words of their own.
  run torqae$hand.out "$bin"/torqae/torqae xx xx_fa $switches $hand
  end=$(date +%s.%N)
  sed -n -E '/Overall CC|almost certainly|converted to enantiomorph|<wt> =|Pseudo-free CC|TORQAE finished/p' torqae$hand.out
  echo " Wall time: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"
done

echo
for hand in "" "_i"; do
  echo "--------------------- pseudo-free CC, xx$hand: $(sed -n '/Pseudo-free CC/p' torqae${hand:+-i}.out | tail -1)"
done
echo
echo "------------------------ revised sites, right hand ------------------------"
cc=$(sed -n '/Pseudo-free CC/p' torqae.out | tail -1 | awk '{print $4}')
cc_i=$(sed -n '/Pseudo-free CC/p' torqae-i.out | tail -1 | awk '{print $4}')
right=xx
if awk -v a="$cc_i" -v b="$cc" 'BEGIN { exit !(a > b) }'; then
  right=xx_i
fi
echo "(the hand with the higher pseudo-free CC: $right)"
out=torqae.out
[ "$right" = xx_i ] && out=torqae-i.out
sed -n '/ Site    x       y       z  h(sig)/,/^$/p' $out | sed -n '1,12p'
cat $right.hat

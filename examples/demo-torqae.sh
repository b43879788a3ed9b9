#!/usr/bin/env bash
# Runs the whole pipeline on the bundled SAD example: $1 is the folder with the programs, $2
# the work folder. torqac prepares the data, torqad finds the Se substructure, and torqae
# phases from it and from its inverted copy (-i), with 20 cycles of density modification and
# revised sites (-b). Shows the Overall CC, the cycle reports, the pseudo-free CC of both
# hands and the revised sites.
set -euo pipefail
bin=$1
work=$2/torqae-sad
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
cd "$work"
cp "$here"/sad-semet/peak.sca .
"$bin"/torqac/torqac xx < "$here"/sad-semet/torqac-input.txt > torqac.out || true
sed -i -e 's/^NTRY.*/NTRY 10/' xx_fa.ins
"$bin"/torqad/torqad xx_fa > torqad.out || true
echo "------------------------- substructure from torqad -------------------------"
grep -E '^SE' xx_fa.res || true

for hand in "" "-i"; do
  echo
  echo "----------------------- torqae xx xx_fa -m20 -b $hand -----------------------"
  start=$(date +%s.%N)
  "$bin"/torqae/torqae xx xx_fa -m20 -b $hand > torqae$hand.out || true
  end=$(date +%s.%N)
  grep -E 'Overall CC|almost certainly|enantiomorph|<wt> =|Pseudo-free CC|TORQAE finished' torqae$hand.out || true
  echo " Wall time: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"
done

echo
for hand in "" "_i"; do
  echo "--------------------- pseudo-free CC, xx$hand: $(grep 'Pseudo-free CC' torqae${hand:+-i}.out | tail -1)"
done
echo
echo "------------------------ revised sites, right hand ------------------------"
cc=$(grep 'Pseudo-free CC' torqae.out | tail -1 | awk '{print $4}')
cc_i=$(grep 'Pseudo-free CC' torqae-i.out | tail -1 | awk '{print $4}')
right=xx
if awk -v a="$cc_i" -v b="$cc" 'BEGIN { exit !(a > b) }'; then
  right=xx_i
fi
echo "(the hand with the higher pseudo-free CC: $right)"
out=torqae.out
[ "$right" = xx_i ] && out=torqae-i.out
sed -n '/ Site    x       y       z  h(sig)/,/^$/p' $out | head -12 || true
cat $right.hat

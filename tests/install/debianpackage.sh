#!/usr/bin/env bash
# debianpackage.sh CPACK CPACKCONFIG WORKDIR VERSION EXAMPLES
# Makes the Debian package from the build, checks its name, its declared
# dependencies and its files, then unpacks it and runs the programs from the
# unpacked tree.
set -euo pipefail
cpack=$1 config=$2 work=$3 version=$4 examples=$5
rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
fail() {
  echo "$*" >&2
  exit 1
}

deb=$work/vortlin_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work")"

[ "$(dpkg-deb -f "$deb" Package)" = vortlin ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version: $(dpkg-deb -f "$deb" Version)"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/vortlin ./usr/bin/vortlin-check \
            ./usr/include/vortlin/vortlindrag.hpp ./usr/include/vortlin/precisefit.hpp \
            ./usr/include/vortlin/deck.hpp ./usr/include/vortlin/arrayfailure.hpp \
            ./usr/lib/cmake/vortlin/vortlinConfig.cmake \
            ./usr/lib/cmake/vortlin/vortlinConfigVersion.cmake \
            ./usr/lib/pkgconfig/vortlin.pc \
            ./usr/share/man/man1/vortlin.1 ./usr/share/man/man1/vortlin-check.1; do
  grep -qx -- "$file" <<<"$files" || fail "the package lacks $file"
done
grep -q '^./usr/lib/libvortlin_analysis\.\(a\|so\)' <<<"$files" || fail "the package lacks the analysis library"
if grep -v '^./usr/include/vortlin/' <<<"$files" | grep -q '^./usr/include/.'; then
  fail "the package holds internal headers: $(grep '^./usr/include/' <<<"$files")"
fi

tree=$work/tree
dpkg-deb -x "$deb" "$tree"

# Every shared library a program or library of the package loads comes with
# the package or from a package it depends on, or that one of those depends
# on (libopenblas0 stands for libopenblas0-pthread and its kin).
names() { sed 's/([^)]*)//g; s/[,|]/ /g; s/:[a-z0-9]*//g'; }
depends=" $(dpkg-deb -f "$deb" Depends | names) "
for package in $depends; do
  depends+="$(dpkg-query -W -f='${Depends}' "$package" 2>/dev/null | names) "
done
for object in "$tree"/usr/bin/* "$tree"/usr/lib/*.so*; do
  [ -f "$object" ] || continue
  for needed in $(objdump -p "$object" | awk '$1 == "NEEDED" {print $2}'); do
    [ -e "$tree/usr/lib/$needed" ] && continue
    owners=$(dpkg -S "*/$needed" 2>/dev/null | cut -d: -f1 | tr ',' ' ')
    declared=no
    for owner in $owners; do
      [[ $depends == *" $owner "* ]] && declared=yes
    done
    [ $declared = yes ] || fail "$(basename "$object") loads $needed ($owners), not in Depends:$depends"
  done
done
# LAPACK is loaded by vortlin-check at run time, unseen by dpkg-shlibdeps.
[[ " $(dpkg-deb -f "$deb" Recommends | names) " == *" liblapacke "* ]] ||
  fail "liblapacke is not recommended: $(dpkg-deb -f "$deb" Recommends)"
[ "$("$tree/usr/bin/vortlin" --version)" = "vortlin Version 0.9 (28 January 2009)" ] ||
  fail "the unpacked vortlin --version"
mkdir "$work/run"
cp "$examples/elliptic.ccl" "$work/run/"
(cd "$work/run" && "$tree/usr/bin/vortlin" elliptic.ccl >console.txt) || fail "the unpacked vortlin failed"
grep -q "VortlinDrag has terminated successfully." "$work/run/console.txt" || fail "no normal end"
grep -q "CL=" "$work/run/vortlin.out" || fail "no results in the report"
"$tree/usr/bin/vortlin-check" "$work/run/elliptic.ccl" | grep -q "verdict: agree" ||
  fail "the unpacked vortlin-check"
rm -rf "$work"

#!/usr/bin/env bash
# debianpackage.sh CPACK CPACKCONFIG WORKDIR VERSION REVISION LIBDIR EXAMPLES [LINTIAN]
# Makes the Debian packages from the build, checks their names, versions,
# sections, declared dependencies and files, unpacks them and runs the
# programs from the unpacked tree, and has lintian check them (when LINTIAN
# is given): no error, and no warning beyond the overrides the packages ship
# with their reasons.
set -euo pipefail
cpack=$1 config=$2 work=$3 version=$4 revision=$5 libdir=$6 examples=$7 lintian=${8:-}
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

arch=$(dpkg --print-architecture)
runtime=$work/vortlin_${version}-${revision}_${arch}.deb
development=$work/vortlin-dev_${version}-${revision}_${arch}.deb
for deb in "$runtime" "$development"; do
  [ -f "$deb" ] || fail "no $deb; made: $(ls "$work")"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-$revision" ] || fail "version: $(dpkg-deb -f "$deb" Version)"
done
[ "$(dpkg-deb -f "$runtime" Package)" = vortlin ] || fail "package name: $(dpkg-deb -f "$runtime" Package)"
[ "$(dpkg-deb -f "$development" Package)" = vortlin-dev ] || fail "package name: $(dpkg-deb -f "$development" Package)"
[ "$(dpkg-deb -f "$development" Section)" = libdevel ] || fail "vortlin-dev's section"

contents() { dpkg-deb -c "$1" | awk '{print $6}'; }
expectfiles() {
  local deb=$1 files
  shift
  files=$(contents "$deb")
  for file in "$@"; do
    grep -qx -- "./$file" <<<"$files" || fail "$(basename "$deb") lacks $file"
  done
}
expectfiles "$runtime" usr/bin/vortlin usr/bin/vortlin-check usr/bin/vortlin-wing \
  usr/share/man/man1/vortlin.1.gz usr/share/man/man1/vortlin-check.1.gz \
  usr/share/man/man1/vortlin-wing.1.gz \
  usr/share/doc/vortlin/copyright usr/share/doc/vortlin/changelog.Debian.gz \
  usr/share/doc/vortlin/changelog.gz
expectfiles "$development" usr/include/vortlin/vortlindrag.hpp usr/include/vortlin/precisefit.hpp \
  usr/include/vortlin/deck.hpp usr/include/vortlin/arrayfailure.hpp \
  usr/include/vortlin/spanwise.hpp usr/include/vortlin/loadingvalues.hpp usr/include/vortlin/wing.hpp \
  "usr/$libdir/cmake/vortlin/vortlinConfig.cmake" \
  "usr/$libdir/cmake/vortlin/vortlinConfigVersion.cmake" \
  "usr/$libdir/pkgconfig/vortlin.pc" \
  usr/share/doc/vortlin-dev/copyright usr/share/doc/vortlin-dev/changelog.Debian.gz
# The runtime package holds no development file, the development package no
# program; the libraries sit in the multiarch folder; no internal header.
runtimefiles=$(contents "$runtime")
developmentfiles=$(contents "$development")
if grep -q '^./usr/\(include\|lib\)/.' <<<"$runtimefiles"; then
  fail "vortlin holds development files: $(grep '^./usr/\(include\|lib\)/' <<<"$runtimefiles")"
fi
if grep -q '^./usr/bin/.' <<<"$developmentfiles"; then fail "vortlin-dev holds programs"; fi
grep -q "^./usr/$libdir/libvortlin_analysis\.\(a\|so\)" <<<"$developmentfiles" ||
  fail "vortlin-dev lacks the analysis library in /usr/$libdir"
if grep -q '^./usr/lib/libvortlin' <<<"$developmentfiles"; then fail "libraries outside /usr/$libdir"; fi
if grep -v '^./usr/include/vortlin/' <<<"$developmentfiles" | grep -q '^./usr/include/.'; then
  fail "vortlin-dev holds internal headers: $(grep '^./usr/include/' <<<"$developmentfiles")"
fi
# The man pages and changelogs at gzip's best, with no name or time stamp.
tree=$work/tree
dpkg-deb -x "$runtime" "$tree"
dpkg-deb -x "$development" "$tree"
for page in "$tree"/usr/share/man/man1/*.gz "$tree"/usr/share/doc/*/changelog*.gz; do
  gzip -t "$page" || fail "$page is no gzip file"
  [ "$(od -An -tx1 -j4 -N4 "$page" | tr -d ' ')" = 00000000 ] || fail "$page has a time stamp"
done
zcat "$tree/usr/share/doc/vortlin/changelog.Debian.gz" | head -n 1 |
  grep -q "^vortlin ($version-$revision) " || fail "the Debian changelog is not of $version-$revision"
grep -q '^License: BSD-3-Clause$' "$tree/usr/share/doc/vortlin/copyright" || fail "no licence in copyright"

# Every shared library a program or library of the packages loads comes with
# them or from a package they depend on, or that one of those depends on
# (libopenblas0 stands for libopenblas0-pthread and its kin).
names() { sed 's/([^)]*)//g; s/[,|]/ /g; s/:[a-z0-9]*//g'; }
depends=" $(dpkg-deb -f "$runtime" Depends | names) $(dpkg-deb -f "$development" Depends | names) "
for package in $depends; do
  depends+="$(dpkg-query -W -f='${Depends}' "$package" 2>/dev/null | names) "
done
for object in "$tree"/usr/bin/* "$tree/usr/$libdir"/*.so*; do
  [ -f "$object" ] || continue
  for needed in $(objdump -p "$object" | awk '$1 == "NEEDED" {print $2}'); do
    [ -e "$tree/usr/$libdir/$needed" ] && continue
    owners=$(dpkg -S "*/$needed" 2>/dev/null | cut -d: -f1 | tr ',' ' ')
    declared=no
    for owner in $owners; do
      [[ $depends == *" $owner "* ]] && declared=yes
    done
    [ $declared = yes ] || fail "$(basename "$object") loads $needed ($owners), not in Depends:$depends"
  done
done
# LAPACK is loaded by vortlin-check at run time, unseen by dpkg-shlibdeps.
[[ " $(dpkg-deb -f "$runtime" Recommends | names) " == *" liblapacke "* ]] ||
  fail "liblapacke is not recommended: $(dpkg-deb -f "$runtime" Recommends)"
[ "$("$tree/usr/bin/vortlin" --version)" = "vortlin Version 0.9 (28 January 2009)" ] ||
  fail "the unpacked vortlin --version"
[ "$("$tree/usr/bin/vortlin-check" --version)" = "vortlin-check $version" ] ||
  fail "the unpacked vortlin-check --version"
[ "$("$tree/usr/bin/vortlin-wing" --version)" = "vortlin-wing $version" ] ||
  fail "the unpacked vortlin-wing --version"
mkdir "$work/run"
cp "$examples/elliptic.ccl" "$work/run/"
(cd "$work/run" && "$tree/usr/bin/vortlin" elliptic >console.txt) || fail "the unpacked vortlin failed"
grep -q "VortlinDrag has terminated successfully." "$work/run/console.txt" || fail "no normal end"
grep -q "CL=" "$work/run/vortlin.out" || fail "no results in the report"
"$tree/usr/bin/vortlin-check" "$work/run/elliptic" | grep -q "verdict: agree" ||
  fail "the unpacked vortlin-check"
"$tree/usr/bin/vortlin-wing" "$examples/wings/rectangular.toml" | grep -q "^CL alpha " ||
  fail "the unpacked vortlin-wing"

if [ -n "$lintian" ]; then
  # lintian reads the overrides each package ships; it refuses to start
  # without a writable home, which a test's environment may lack.
  HOME=$work "$lintian" --fail-on error,warning --display-level '>=warning' \
    "$runtime" "$development" >"$work/lintian.log" 2>&1 || {
    grep -v '^running with root privileges' "$work/lintian.log"
    fail "lintian rejects the packages"
  }
  if grep -q '^[EW]:' "$work/lintian.log"; then
    cat "$work/lintian.log"
    fail "lintian warns"
  fi
fi
rm -rf "$work"

#!/bin/sh
# SPDX-License-Identifier: MIT
# The package a distribution would make: the source release (as the dist
# target makes it, from the files git tracks with their edits) unpacked in
# a scratch folder, a plain debian/ written beside it (debhelper compat 13,
# `dh $@ --buildsystem=cmake`), and dpkg-buildpackage run with the network
# cut off where the system allows, with the rules docs/releasing.md gives.
# The build must configure with the environment's flags, run the tests
# (dh_auto_test) and pass them; the package must be lintian-clean (no
# error, no warning), depend on the shared C++ runtime, leave LICENSE to
# debian/copyright and hold Debian's changelog only once.
#   check_debhelper_build.sh SOURCE BUILD VERSION
set -eu
source=$1 build=$2 version=$3
for program in git dpkg-buildpackage dpkg-checkbuilddeps dh lintian dpkg-deb dpkg-shlibdeps; do
  command -v $program >/dev/null || { echo "needs $program (not found)"; exit 77; }
done
git -C "$source" rev-parse --verify -q HEAD >/dev/null ||
  { echo "needs a clone of the repository (the release is made from its commit)"; exit 77; }
# Four jobs: the end-to-end tests mostly wait out the programs' pauses.
jobs=4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
name=gridlet-cardlet-$version

# What is tracked, as it stands in the working folder.
commit=$(GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org GIT_COMMITTER_NAME=test \
  GIT_COMMITTER_EMAIL=test@example.org git -C "$source" stash create)
cmake -Ddist_source="$source" -Ddist_output="$scratch" -Ddist_name="$name" -Ddist_git="$(command -v git)" \
  -Ddist_commit="${commit:-HEAD}" -P "$source/cmake/make_dist.cmake" >/dev/null
cp "$scratch/$name.tar.gz" "$scratch/gridlet-cardlet_$version.orig.tar.gz"
tar -C "$scratch" -xzf "$scratch/$name.tar.gz"
tree=$scratch/$name

mkdir -p "$tree/debian/source"
echo "3.0 (quilt)" >"$tree/debian/source/format"
cp "$build/documents/copyright" "$tree/debian/copyright"
# The rules of docs/releasing.md.
cat >"$tree/debian/rules" <<'END'
#!/usr/bin/make -f
%:
	dh $@ --buildsystem=cmake
override_dh_auto_configure:
	dh_auto_configure -- -DINSTALL_LICENSE=OFF \
	  $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),-DBUILD_TESTING=OFF)
END
chmod +x "$tree/debian/rules"
cat >"$tree/debian/changelog" <<END
gridlet-cardlet ($version-1) unstable; urgency=medium

  * Packaged by the project's own check of a debhelper build.

 -- Gridlet Packager <packager@example.org>  $(date -R -d @1766534400)
END
# Never uploaded, so there is no request-for-packaging bug to close.
cat >"$tree/debian/gridlet-cardlet.lintian-overrides" <<'END'
gridlet-cardlet: initial-upload-closes-no-bugs
END
cat >"$tree/debian/control" <<'END'
Source: gridlet-cardlet
Section: misc
Priority: optional
Maintainer: Gridlet Packager <packager@example.org>
Build-Depends: debhelper-compat (= 13), cmake, libgtest-dev <!nocheck>, libmpfr-dev <!nocheck>,
 tmux <!nocheck>, dash <!nocheck>, zsh <!nocheck>, mandoc <!nocheck>, ncurses-term <!nocheck>
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: gridlet-cardlet
Architecture: any
Depends: ${shlibs:Depends}, ${misc:Depends}
Description: table formatter and title card for 80x25 colour terminals
 gridlet reads function.dat and writes function.txt, a framed table of
 its numbers; cardlet shows the title card both programs open with.
END

missing=$(cd "$tree" && dpkg-checkbuilddeps 2>&1) ||
  { echo "needs the build dependencies: $missing"; exit 77; }
# The network cut off: a build that fetched anything would fail.
offline=
if unshare -n true 2>/dev/null; then offline="unshare -n"
elif unshare -rn true 2>/dev/null; then offline="unshare -rn"
else echo "(this system cannot cut the network off: built with it)"; fi
# shellcheck disable=SC2086
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" $offline dpkg-buildpackage -b -us -uc) \
  >"$scratch/build.log" 2>&1 || { tail -n 150 "$scratch/build.log"; echo "dpkg-buildpackage failed"; exit 1; }

status=0
fail() { echo "$*"; status=1; }
deb=$scratch/gridlet-cardlet_${version}-1_$(dpkg-architecture -qDEB_HOST_ARCH).deb
[ -f "$deb" ] || { ls "$scratch"; echo "no $deb"; exit 1; }
passed=$(grep -E '^[0-9]+% tests passed' "$scratch/build.log" || true)
case $passed in
  "100% tests passed"*) ;;
  *) fail "dh_auto_test did not run the tests to a pass: ${passed:-no test run}" ;;
esac
grep -q -- '-DCMAKE_BUILD_TYPE=None' "$scratch/build.log" || fail "not configured as debhelper does"
depends=$(dpkg-deb -f "$deb" Depends)
printf '%s\n' "$depends" | grep -q 'libstdc++6' || fail "Depends lacks the shared C++ runtime: $depends"
dpkg-deb -c "$deb" | grep -q '/usr/share/doc/gridlet-cardlet/LICENSE$' &&
  fail "LICENSE is in the documentation folder beside debian/copyright"
changelogs=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | grep '/usr/share/doc/gridlet-cardlet/changelog' || true)
[ "$changelogs" = "./usr/share/doc/gridlet-cardlet/changelog.Debian.gz" ] ||
  fail "the changelogs are: $changelogs"
report=$(lintian "$deb" 2>&1) || true
complaints=$(printf '%s\n' "$report" | grep -E '^[EW]: ' || true)
[ -z "$complaints" ] || fail "lintian:
$complaints"
echo "$(basename "$deb"): $passed; Depends: $depends; lintian: no error or warning${offline:+; built offline}"
exit $status

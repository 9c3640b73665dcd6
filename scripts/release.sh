#!/usr/bin/env bash
# Cuts a release from the commit that is checked out: builds the release
# program in a clean build folder (build/release), checks it with a second
# clean build (scripts/release/check-release.sh --second-build), builds the
# 32-bit test programs in another (build/release-tests) and writes
#   dist/tollimer-<version>-win32.zip        tollimer.exe, README.txt for users,
#                                            the project's LICENSE.txt and
#                                            THIRD-PARTY-NOTICES.txt, the notices
#                                            of every library linked in
#   dist/tollimer-<version>-win32-tests.zip  the test programs around that
#                                            tollimer.exe, for Windows machines,
#                                            with their own notices
#                                            (scripts/release/test-archive.sh)
#   dist/SHA256SUMS                          the archives' SHA-256 sums
# The notices come from the sources and packages the programs were built with
# (scripts/release/notices.py), and each archive is checked to carry one for
# every component that the linker maps name (check-notices.py).
# It refuses a working tree that differs from the commit or holds files that
# the commit does not (ignored build output aside).
# The archives are the same bytes for the same commit: their files carry the
# commit's time and fixed permissions, in a fixed order, without extra fields.
#   scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=UTC LC_ALL=C.UTF-8

if ! git diff --quiet HEAD --; then
  echo "release.sh: the working tree differs from the commit; commit or stash first" >&2
  exit 1
fi
# A file that the commit does not hold could end up in the program (a header
# found before the real one, a source a build script picks up): only the
# ignored build and dist folders may hold anything else.
untracked=$(git ls-files --others --exclude-standard)
if [ -n "$untracked" ]; then
  echo "release.sh: files that the commit does not hold are in the tree; remove them or commit them first:" >&2
  sed 's/^/  /' <<<"$untracked" >&2
  exit 1
fi
commit_time=$(git log -1 --format=%ct)

scripts/deps/install-packages.sh
scripts/deps/build-deps.sh i686-w64-mingw32

build=build/release
rm -rf "$build"
cmake --preset win32 -B "$build" -DTOLLIMER_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tollimer -j2 >/dev/null
scripts/release/check-release.sh --second-build "$build/tollimer.exe"

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
[ -n "$version" ] || { echo "release.sh: no project version in $build" >&2; exit 1; }
name=tollimer-$version-win32

# The link boxes' targets and the services' hosts are compiled in from
# cmake/Settings.cmake as the commit holds it: said here, so that whoever cuts
# the release sees where the program's links lead.
echo "release.sh: the settings built into tollimer.exe $version:"
for setting in MAKER_SITE AUTHOR_CHAT GROUP_JOIN AVATAR_HOST PORTRAIT_HOST CONTACT_WEBSITE; do
  echo "  TOLLIMER_$setting = $(cache "TOLLIMER_$setting")"
done

stage=$build/stage
rm -rf "$stage" && mkdir -p "$stage"
cp "$build/tollimer.exe" "$stage/tollimer.exe"
# The read-me names the version, the hosts and the link targets of this
# build, in Windows' own line ends, for Notepad.
sed_value() { printf '%s' "$1" | sed 's/[&/\]/\\&/g'; }
sed -e "s/@VERSION@/$version/g" -e "s/@AVATAR_HOST@/$(sed_value "$(cache TOLLIMER_AVATAR_HOST)")/g" \
    -e "s/@PORTRAIT_HOST@/$(sed_value "$(cache TOLLIMER_PORTRAIT_HOST)")/g" \
    -e "s/@MAKER_SITE@/$(sed_value "$(cache TOLLIMER_MAKER_SITE)")/g" \
    -e "s/@AUTHOR_CHAT@/$(sed_value "$(cache TOLLIMER_AUTHOR_CHAT)")/g" \
    -e "s/@GROUP_JOIN@/$(sed_value "$(cache TOLLIMER_GROUP_JOIN)")/g" \
    -e 's/$/\r/' docs/release-readme.txt > "$stage/README.txt"
if grep -q '@[A-Z_]*@' "$stage/README.txt"; then
  echo "release.sh: the read-me still holds a placeholder: $(grep -o '@[A-Z_]*@' "$stage/README.txt" | head -1)" >&2
  exit 1
fi
sed 's/$/\r/' LICENSE > "$stage/LICENSE.txt"
scripts/release/notices.py --title "Tollimer $version" "$build/tollimer.map" "$stage/THIRD-PARTY-NOTICES.txt" >/dev/null
sed -i 's/$/\r/' "$stage/THIRD-PARTY-NOTICES.txt"
files=(tollimer.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
(cd "$stage" && chmod 0644 "${files[@]}" && touch -d "@$commit_time" "${files[@]}")

mkdir -p dist
rm -f "dist/$name.zip" "dist/$name-tests.zip" dist/SHA256SUMS
(cd "$stage" && zip -q -X -D "../../../dist/$name.zip" "${files[@]}")
scripts/release/check-notices.py "dist/$name.zip" "$build/tollimer.map" ||
  { rm -f "dist/$name.zip"; exit 1; }

# The test programs of the same commit, built with the release
# configuration, around the release program itself.
tests_build=build/release-tests
rm -rf "$tests_build"
cmake --preset win32 -B "$tests_build" >/dev/null
cmake --build "$tests_build" -j2 >/dev/null
scripts/release/test-archive.sh "$tests_build" "$build/tollimer.exe" "$version" "$commit_time" "dist/$name-tests.zip"

(cd dist && sha256sum "$name.zip" "$name-tests.zip" > SHA256SUMS)
for archive in "$name.zip" "$name-tests.zip"; do
  echo "dist/$archive ($(stat -c %s "dist/$archive") bytes)"
done
echo "dist/SHA256SUMS:"
cat dist/SHA256SUMS

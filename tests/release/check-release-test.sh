#!/usr/bin/env bash
# scripts/release/check-release.sh must pass a program with all its papers and fail,
# for the right reason, on each one that lacks one. The programs are built
# from the small project in program/, one variant each, in a scratch folder.
#   tests/release/check-release-test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/release/check-release.sh
work=$(mktemp -d /tmp/tollimer-release-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
# variant | options of the check | what the check must say ("ok" for a pass)
cases=(
  "good|--second-build|ok: 32-bit GUI program, version 2.3.4.0"
  "big||FAIL: [0-9]* bytes, more than the 500000 allowed"
  "no-version||FAIL: no version resource"
  "no-supported-os||FAIL: the manifest does not name Windows 7 as a supported system"
  "other-version||FAIL: the version resource's FileVersion (2.3.5.0) is not the manifest's version 2.3.4.0"
  "unstable|--second-build|FAIL: a second clean build differs"
  "build-date|--second-build|FAIL: a second clean build differs"
  "no-aslr||FAIL: the PE flag DYNAMIC_BASE (ASLR) is not set"
  "no-dep||FAIL: the PE flag NX_COMPAT (DEP) is not set"
  "no-seh-flag||FAIL: the PE flag NO_SEH is not set"
  "seh-handler||FAIL: the program registers an SEH handler"
  "unprotected||FAIL: our code has no stack protection"
  "unprotected-zlib||FAIL: zlib has no stack protection"
  "no-fortify||FAIL: no fortified C library call is linked in"
)
for row in "${cases[@]}"; do
  IFS='|' read -r variant options expected <<<"$row"
  source=$work/$variant
  cp -r "$here/program" "$source"
  echo "$variant" > "$source/variant"
  if ! (cd "$source" && cmake --preset win32 >/dev/null && cmake --build --preset win32 >/dev/null); then
    echo "FAILED: the $variant program does not build"
    failures=$((failures + 1))
    continue
  fi
  # shellcheck disable=SC2086
  said=$("$check" $options "$source/build/win32/program.exe" 2>&1)
  status=$?
  if [ "${expected#ok}" != "$expected" ]; then want_status=0; else want_status=1; fi
  if [ $status = $want_status ] && grep -q -- "^$expected" <<<"$said"; then
    echo "passed: $variant"
  else
    echo "FAILED: $variant: exit $status, said:"
    sed 's/^/    /' <<<"$said"
    echo "    expected: $expected"
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ]

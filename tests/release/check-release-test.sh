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
# variant | options of the check | what the check must say ("ok" for a pass).
# "A>B": variant A built, then its folder configured anew as variant B.
# "linked-A": variant A configured, built and checked through a symbolic link
# to its folder.
cases=(
  "good|--second-build|ok: 32-bit GUI program, version 2.3.4.0"
  "linked-good|--second-build|ok: 32-bit GUI program, version 2.3.4.0"
  "big||FAIL: [0-9]* bytes, more than the 500000 allowed"
  "no-version||FAIL: no version resource"
  "no-icon||FAIL: no icon"
  "foreign-import||FAIL: imports thirdparty.dll, which is not a system DLL"
  "foreign-delay-import||FAIL: delay-loads thirdparty.dll, which is not a system DLL"
  "no-supported-os||FAIL: the manifest does not name Windows 7 as a supported system"
  "other-version||FAIL: the version resource's FileVersion (2.3.5.0) is not the manifest's version 2.3.4.0"
  "unstable|--second-build|FAIL: a second clean build differs"
  "build-date|--second-build|FAIL: a second clean build differs"
  "no-aslr||FAIL: the PE flag DYNAMIC_BASE (ASLR) is not set"
  "no-reloc-directory||FAIL: no base relocations: the header has no base relocation directory"
  "empty-reloc-directory||FAIL: no base relocations: the base relocation directory holds none"
  "torn-reloc-directory||FAIL: no base relocations: the base relocation directory of [0-9]* bytes reads as blocks of [0-9]*"
  "relocs-stripped||FAIL: the PE header says that the relocations are stripped"
  "no-dep||FAIL: the PE flag NX_COMPAT (DEP) is not set"
  "no-seh-flag||FAIL: the PE flag NO_SEH is not set"
  "other-map||FAIL: the linker map is not this program's: the contents of .rdata is"
  "seh-handler||FAIL: code that could register an SEH handler, yet the program says NO_SEH: [0-9a-f]*: pushl %fs:0 uses the fs segment"
  "seh-through-register||FAIL: code that could register an SEH handler, yet the program says NO_SEH: [0-9a-f]*: movl %esp, %fs:(%ecx) uses the fs segment"
  "seh-pop||FAIL: code that could register an SEH handler, yet the program says NO_SEH: [0-9a-f]*: popl %fs:0 uses the fs segment"
  "seh-self-pointer||FAIL: code that could register an SEH handler, yet the program says NO_SEH: [0-9a-f]*: movl %esp, (%eax) writes through the thread block's self-pointer or SEH list, loaded at [0-9a-f]*: movl %fs:0x18, %eax"
  "seh-pushed-head||FAIL: code that could register an SEH handler, yet the program says NO_SEH: [0-9a-f]*: movl %[a-z]*, 4(%ecx) writes through the thread block's self-pointer or SEH list, loaded at [0-9a-f]*: movl %fs:0x18, %esi"
  "stray-object||FAIL: code from .*/ui/stray.obj, which is neither our code"
  "unprotected||FAIL: our code has no full stack protection: .*/main.c.obj was compiled without -fstack-protector-strong"
  "weak-protector||FAIL: our code has no full stack protection: .*/main.c.obj was compiled with -fstack-protector$"
  "weak-protector>good||FAIL: .*/program.exe is out of date in its build folder"
  "unprotected-zlib||FAIL: zlib has no full stack protection: .*/zdecode.c.obj was compiled without -fstack-protector-strong"
  "unprotected-decoder||FAIL: zlib has no full stack protection: .*/zdecode.c.obj was compiled with -fno-stack-protector"
  "unrecorded-zlib||FAIL: zlib: no record of how zlib/libz.a(zdecode.c.obj) was compiled"
  "no-fortify||FAIL: our code is not all fortified: .*/main.c.obj was compiled without -D_FORTIFY_SOURCE=2"
  "unfortified-object||FAIL: our code is not all fortified: .*/text.c.obj was compiled without -D_FORTIFY_SOURCE=2"
  "no-canary||FAIL: zlib has no stack protection in its code: no function loads the canary"
  "fake-chk||FAIL: no fortified C library call is made"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name options expected <<<"$row"
  plain=${name#linked-}
  variant=${plain%>*} configured_anew=${plain#*>}
  source=$work/${name/>/-then-}
  if [ "$plain" != "$name" ]; then
    cp -r "$here/program" "$source.real" && ln -s "$source.real" "$source"
  else
    cp -r "$here/program" "$source"
  fi
  echo "$variant" > "$source/variant"
  if ! (cd "$source" && cmake --preset win32 >/dev/null && cmake --build --preset win32 >/dev/null); then
    echo "FAILED: the $variant program does not build"
    failures=$((failures + 1))
    continue
  fi
  if [ "$configured_anew" != "$variant" ]; then
    echo "$configured_anew" > "$source/variant"
    (cd "$source" && cmake --preset win32 >/dev/null) || { echo "FAILED: $name does not configure"; failures=$((failures + 1)); continue; }
  fi
  # shellcheck disable=SC2086
  said=$("$check" $options "$source/build/win32/program.exe" 2>&1)
  status=$?
  if [ "${expected#ok}" != "$expected" ]; then want_status=0; else want_status=1; fi
  if [ $status = $want_status ] && grep -q -- "^$expected" <<<"$said"; then
    echo "passed: $name"
  else
    echo "FAILED: $name: exit $status, said:"
    sed 's/^/    /' <<<"$said"
    echo "    expected: $expected"
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ]

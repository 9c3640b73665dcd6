#!/usr/bin/env bash
# scripts/release.sh must refuse, before it builds anything, a working tree
# that differs from its commit or holds a file that the commit does not; the
# build folders that .gitignore names do not count. Each case runs in a fresh
# clone of this checkout's commit.
#   tests/release/release-script-test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_tree=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/tollimer-release-script-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
# case | what is done to the clone | what release.sh must say
cases=(
  "changed file|echo '// changed' >> ui/app/main.cpp|the working tree differs from the commit"
  "untracked header|echo '#pragma once' > ui/app/stray.h|files that the commit does not hold are in the tree"
  "untracked file deep down|mkdir -p tests/new && touch tests/new/data.bin|  tests/new/data.bin"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name change expected <<<"$row"
  clone=$work/${name// /-}
  git clone -q "$source_tree" "$clone" || { echo "FAILED: cannot clone"; exit 1; }
  # Build output that .gitignore names is no reason to refuse.
  mkdir -p "$clone/build/anything" "$clone/dist"
  (cd "$clone" && eval "$change")
  said=$(cd "$clone" && timeout 60 scripts/release.sh 2>&1)
  status=$?
  if [ $status != 0 ] && grep -qF -- "$expected" <<<"$said" && [ ! -d "$clone/build/release" ]; then
    echo "passed: $name"
  else
    echo "FAILED: $name: exit $status, said:"
    sed 's/^/    /' <<<"$said" | head -20
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ]

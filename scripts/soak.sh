#!/usr/bin/env bash
# A long soak of the program (tests/soak): lookups against fault-injecting
# services, every lookup checked, the process sampled; prints a report.
#   scripts/soak.sh [--release] [--seed N] [--lookups N | --minutes M] [--sample-every N] [--kinds K,...]
# Without --release it runs the 64-bit twin (the e2e build) under wine64;
# with it, the 32-bit release configuration (the e2e32 build) under the i386
# emulation. A given seed replays a run: the same actions and answers. The
# report also goes to build/<preset>/soak-reports/.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=e2e port=48123 arch=
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --release) preset=e2e32 port=48124 arch=--i386 ;;
    *) args+=("$1") ;;
  esac
  shift
done

scripts/deps/install-packages.sh
case $preset in
  e2e) scripts/deps/build-deps.sh x86_64-w64-mingw32 ;;
  e2e32) scripts/deps/build-deps.sh i686-w64-mingw32 && scripts/emulation/setup.sh ;;
esac
scripts/configure.sh $preset >/dev/null
cmake --build --preset $preset >/dev/null
session=build/$preset/wine
scripts/wine/session.sh start $session $arch >/dev/null
trap 'scripts/wine/session.sh stop $session' EXIT
mkdir -p build/$preset/soak-reports
python3 tests/soak/soak.py --build build/$preset --state $session --port $port \
  --report build/$preset/soak-reports/report-$(date +%Y%m%d-%H%M%S).json "${args[@]}"

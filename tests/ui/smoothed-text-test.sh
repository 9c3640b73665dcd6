#!/usr/bin/env bash
# The label's cases with its font drawn smoothed. In the build's prefix Wine
# draws the system's UI font (宋体 in the zh_CN locale) from the bitmap
# strikes of another font, whatever the smoothing setting, so a label that
# painted its text over itself again would show the same pixels and pass.
# Here they run in a prefix of their own that has an outline font for 宋体
# (scripts/wine/cjk-fonts.sh), whose edges Wine blends.
#   tests/ui/smoothed-text-test.sh STATE_DIR lookup_tests.exe SUMMARY_FILE
set -uo pipefail
state=$1 program=$2 summary=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
"$here/scripts/wine/session.sh" start "$state" >/dev/null || exit 1
"$here/scripts/wine/cjk-fonts.sh" "$state"
lines=$(mktemp)
"$here/scripts/testing/gtest.py" --wine "$state" --summary "$lines" "$program" --gtest_filter='TransLabelTest.*'
result=$?
"$here/scripts/wine/session.sh" stop "$state"
# Its own line in the log, apart from the build's run of the same program.
mkdir -p "$(dirname "$summary")"
sed 's/^gtest: /smoothed text: /' "$lines" > "$summary"
rm -f "$lines"
exit $result

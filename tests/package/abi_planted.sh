#!/usr/bin/env bash
# The interface check itself: a small library recorded, then changed three
# ways. Unchanged and an added function pass; a data member added to a
# struct that exported functions take fails.
set -euo pipefail
source="$1"
for tool in abidw abidiff xz g++; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-abi-planted.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p include baseline same added member
cat >include/widget.h <<'H'
struct __attribute__((visibility("default"))) Widget {
    int width;
    EXTRA_MEMBER
};
__attribute__((visibility("default"))) int area(const Widget *widget);
EXTRA_FUNCTION
H
cat >widget.cpp <<'C'
#include "widget.h"
int area(const Widget *widget) { return widget->width; }
EXTRA_DEFINITION
C
build() { # folder member function definition
    g++ -g -O1 -shared -fPIC -fvisibility=hidden -Iinclude -DEXTRA_MEMBER="$2" -DEXTRA_FUNCTION="$3" \
        -DEXTRA_DEFINITION="$4" widget.cpp -o "$1/libwidget.so"
}
build baseline "" "" ""
build same "" "" ""
build added "" '__attribute__((visibility("default"))) int height(const Widget *widget);' \
    'int height(const Widget *widget) { return widget->width; }'
build member "int height;" "" ""
bash "$source/scripts/abi.sh" dump baseline include recorded >/dev/null
status=0
for case in same:0 added:0 member:1; do
    name=${case%:*}
    expected=${case#*:}
    rc=0
    bash "$source/scripts/abi.sh" compare "$name" recorded >"$name.log" 2>&1 || rc=$?
    if [ "$rc" -ne "$expected" ]; then
        echo "abi check on '$name': status $rc, expected $expected" >&2
        cat "$name.log" >&2
        status=1
    fi
done
grep -q "data member insertion" member.log || { echo "abi check on 'member' does not name the inserted member" >&2; status=1; }
[ $status -eq 0 ] && echo "abi check: unchanged and added pass, an inserted member fails"
exit $status

#!/bin/sh
# The library ($1) exports exactly the names in a list ($2).
nm -D --defined-only --format=just-symbols "$1" | grep -v '^__odr_asan' | LC_ALL=C sort | diff -u "$2" -

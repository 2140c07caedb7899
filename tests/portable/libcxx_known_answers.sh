#!/usr/bin/env bash
# Builds the seeded draws' known-answer program with clang++-14 against libc++ and runs it: the
# other standard library, without a build of the whole tree for it.
# Usage: libcxx_known_answers.sh SOURCE_ROOT OUTPUT_PROGRAM
set -euo pipefail
root=$1
out=$2
clang++-14 -std=c++20 -stdlib=libc++ -Wall -Wextra -Wpedantic -Werror -O1 -I"$root/src" \
  "$root/tests/portable/random_known_answers.cpp" "$root/src/engine/random.cpp" "$root/src/engine/check.cpp" \
  -o "$out"
result=$("$out")
echo "$result"
# A compiler that quietly used libstdc++ after all would prove nothing.
grep -q '^seeded draws under libc++: all known answers match$' <<<"$result"

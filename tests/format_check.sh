#!/usr/bin/env bash
# format_check.sh: fails when a C or C++ source of the tree is not laid out as its
# .clang-format says, and names each such file with the first lines that differ.
# Usage: format_check.sh SOURCE-DIR CLANG-FORMAT
set -euo pipefail
cd "$1"
format=$2

# The tracked sources of a clone; of an unpacked tree, every source outside build/.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.c' '*.h' '*.cpp'
  else
    find . -path ./build -prune -o \( -name '*.c' -o -name '*.h' -o -name '*.cpp' \) -type f -print0
  fi
}

differences=$(mktemp)
trap 'rm -f "$differences"' EXIT
status=0
while IFS= read -r -d '' file; do
  if ! diff -u --label "$file" --label "$file, formatted" "$file" <("$format" --style=file "$file") >"$differences"; then
    echo "$file is not formatted as .clang-format says:"
    head -20 "$differences" | sed 's/^/  /'
    status=1
  fi
done < <(sources)
exit $status

#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when a source file includes a header of a higher layer (or of a front end beside
# it). Layers from the bottom: support, format, codec, engine, the entry decoder (decode/),
# the archive manager that owns it (archive/), then the two front ends, app/ and cli/.
top=${1:-.}
cd "$top" || exit 2
rank() {
  case "$1" in
    support) echo 0 ;; format) echo 1 ;; codec) echo 2 ;; engine) echo 3 ;;
    decode) echo 4 ;; archive) echo 5 ;; app|cli) echo 6 ;; *) echo 9 ;;
  esac
}
status=0
for dir in support format codec engine archive decode app cli; do
  [ -d "$dir" ] || continue
  own=$(rank "$dir")
  for file in $(find "$dir" -name '*.h' -o -name '*.cpp'); do
    for target in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p' "$file" | sort -u); do
      other=$(rank "$target")
      if [ "$other" -gt "$own" ] || { [ "$other" -eq 6 ] && [ "$target" != "$dir" ]; }; then
        echo "$file: includes a header of $target/, which lies above or beside $dir/" >&2
        status=1
      fi
    done
  done
done
exit $status

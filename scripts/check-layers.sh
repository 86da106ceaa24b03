#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when a source file includes a header of a higher layer (or of a front end beside
# it). Layers from the bottom: support, format, codec, engine, then the archive manager
# with its decoder (archive/, decode/), then the two front ends, app/ and cli/.
top=${1:-.}
cd "$top" || exit 2
rank() {
  case "$1" in
    support) echo 0 ;; format) echo 1 ;; codec) echo 2 ;; engine) echo 3 ;;
    archive|decode) echo 4 ;; app|cli) echo 5 ;; *) echo 9 ;;
  esac
}
status=0
for dir in support format codec engine archive decode app cli; do
  [ -d "$dir" ] || continue
  own=$(rank "$dir")
  for file in $(find "$dir" -name '*.h' -o -name '*.cpp'); do
    for target in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p' "$file" | sort -u); do
      other=$(rank "$target")
      if [ "$other" -gt "$own" ] || { [ "$other" -eq 5 ] && [ "$target" != "$dir" ]; }; then
        echo "$file: includes a header of $target/, which lies above or beside $dir/" >&2
        status=1
      fi
    done
  done
done
exit $status

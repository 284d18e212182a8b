#!/usr/bin/env bash
# Checks that a shared library exports the names listed in a file and nothing outside namespace tavrion.
# Usage: check_exports.sh <library> <file of names, one demangled prefix a line; "!name": no exported name starts so>
set -euo pipefail

lib="$1"
required="$2"

symbols="$(nm -D --defined-only -C "$lib" | cut -d' ' -f3-)"
status=0

foreign="$(grep -vE '^((typeinfo name|typeinfo|vtable|VTT) for )?tavrion::' <<<"$symbols" || true)"
if [ -n "$foreign" ]; then
  echo "exported names outside namespace tavrion:" >&2
  echo "$foreign" >&2
  status=1
fi

internal="$(grep -F '(anonymous namespace)' <<<"$symbols" || true)"
if [ -n "$internal" ]; then
  echo "exported internal names:" >&2
  echo "$internal" >&2
  status=1
fi

while IFS= read -r name; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  if [ "${name:0:1}" = "!" ]; then
    if awk -v p="${name:1}" 'index($0, p) == 1 { found = 1 } END { exit !found }' <<<"$symbols"; then
      echo "exported although internal: ${name:1}" >&2
      status=1
    fi
  elif ! grep -qF -- "$name" <<<"$symbols"; then
    echo "not exported: $name" >&2
    status=1
  fi
done <"$required"

exit $status

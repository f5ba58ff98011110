#!/usr/bin/env bash
# Checks that every include of the library's sources points down the folder order: each file under
# src/<folder>/ may include "<target>/…" only for the targets its folder lists below, and always the
# public headers ("korva_free/…"). Prints each include that breaks the order (file, line and include)
# and fails when there is one. Tests, benchmarks and examples may include any folder.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders a folder may include, itself among them, lowest first.
declare -A allowed=(
  [platform]="platform"
  [model]="model platform"
  [estimators]="estimators platform"
  [tree]="tree estimators model platform"
  [prediction]="prediction tree estimators model platform"
  [validation]="validation prediction tree estimators model platform"
  [training]="training validation prediction tree estimators model platform"
  [reports]="reports prediction tree estimators model platform"
  [explain]="explain reports prediction tree estimators model platform"
  [importance]="importance prediction tree estimators model platform"
  [regressor]="regressor importance explain reports training validation prediction tree estimators model platform"
)

table=$(for folder in "${!allowed[@]}"; do echo "$folder ${allowed[$folder]}"; done)

failures=0
for dir in src/*/; do
  folder=$(basename "$dir")
  if [[ -z "${allowed[$folder]+set}" ]]; then
    echo "check_layers: src/$folder/ has no row in the layer table of tools/check_layers.sh" >&2
    failures=$((failures + 1))
  fi
done

# grep prints file:line:#include "target/…"; awk keeps those whose target the file's folder may not
# include.
broken=$(grep -rnE '^\s*#\s*include\s*"[^"/]+/' src --include='*.hpp' --include='*.cpp' --include='*.h' |
  awk -v table="$table" '
    BEGIN {
      n = split(table, rows, "\n")
      for (r = 1; r <= n; ++r) {
        k = split(rows[r], cells, " ")
        known[cells[1]] = 1
        for (c = 2; c <= k; ++c) ok[cells[1], cells[c]] = 1
      }
    }
    {
      split($0, path, ":")
      split(path[1], parts, "/")
      folder = parts[2]
      include = $0
      sub(/^[^"]*"/, "", include)
      sub(/".*$/, "", include)
      target = include
      sub(/\/.*$/, "", target)
      if (target == "korva_free" || !(folder in known)) next
      if (!((folder, target) in ok))
        printf "check_layers: %s:%s: includes \"%s\": src/%s/ may not include %s/\n", path[1], path[2], include, folder, target
    }
  ' || true)
if [[ -n "$broken" ]]; then
  echo "$broken" >&2
  failures=$((failures + $(wc -l <<<"$broken")))
fi

if ((failures > 0)); then
  echo "check_layers: $failures include(s) or folder(s) break the folder order" >&2
  exit 1
fi
echo "Layer check: every include of src/ points down the folder order."

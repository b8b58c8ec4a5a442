#!/usr/bin/env bash
# The page's TypeScript formatting: checks it (exit 1 and the files named when any file is not
# formatted), or with --write formats the files in place. The formatter is prettier, pinned in
# web/package-lock.json and installed into web/node_modules by scripts/install-deps.sh --test
# (Debian packages no TypeScript formatter); nothing is fetched here. Its settings:
# web/.prettierrc.json.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prettier="$root/web/node_modules/prettier/bin/prettier.cjs"
if [ ! -f "$prettier" ]; then
    echo "web-format: the formatter is not installed (bash scripts/install-deps.sh --test)" >&2
    exit 2
fi
mode=--check
case "${1:-}" in
    "") ;;
    --write) mode=--write ;;
    *) echo "web-format: unknown option $1 (use --write)" >&2; exit 2 ;;
esac
cd "$root/web"
exec node "$prettier" "$mode" --log-level warn --no-editorconfig "src/**/*.ts" "test/**/*.ts"

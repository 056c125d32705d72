#!/usr/bin/env bash
# Fails when a C++ file of the checkout differs from what the project's .clang-format makes of it.
# Usage: check-format.sh [CLANG_FORMAT]
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="${1:-clang-format}"
git ls-files -z '*.cpp' '*.h' | xargs -0 "$clang_format" --dry-run --Werror

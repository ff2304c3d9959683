#!/usr/bin/env bash
# The C++ sources laid out as .clang-format says (a file that is not fails the step and is
# named); run `clang-format -i` on it to fix it.
set -euo pipefail
find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

# Lint and format: scripts/lint, the format check and clang-tidy over the
# native and both Windows builds. Any finding fails the leg.
set -euo pipefail
source scripts/legs/lib.bash
need_command clang-format clang-format
need_command clang-tidy clang-tidy
need_command run-clang-tidy clang-tidy
need_command x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need_command i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix
scripts/lint

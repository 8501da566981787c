# The whole suite on this machine's native build.
set -euo pipefail
cmake --preset default
cmake --build --preset default
ctest --preset default

# The whole suite on the Windows x64 build, run under Wine (wine64).
PLIMOX_LEG=$(basename "$0" .sh) exec bash scripts/legs/windows-leg windows-x64 x86_64-w64-mingw32 \
  g++-mingw-w64-x86-64-posix /usr/lib/wine/wine64 wine64

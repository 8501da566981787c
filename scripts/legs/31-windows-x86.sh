# The whole suite on the Windows x86 build, run under Wine (wine32).
PLIMOX_LEG=$(basename "$0" .sh) exec bash scripts/legs/windows-leg windows-x86 i686-w64-mingw32 \
  g++-mingw-w64-i686-posix /usr/lib/wine/wine wine32:i386

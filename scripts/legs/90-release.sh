# The release: scripts/release builds the five modules and packs them; the
# archives must hold each module where the README says, with the license and
# the method reference.
set -euo pipefail
source scripts/legs/lib.bash
need_command i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix
need_command x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need_m32
need_arm64

scripts/release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/default/CMakeCache.txt)
reference=README.md
[[ -f docs/methods.md ]] && reference=methods.md

status=0
expect() {
  local archive=$1
  shift
  local listing
  listing=$(cd out/release && cmake -E tar tf "$archive" | grep -v '/$' | sort)
  local wanted
  wanted=$(printf '%s\n' "$@" | sort)
  if [[ "$listing" == "$wanted" ]]; then
    echo "ok:   $archive holds $(xargs <<<"$listing")"
  else
    echo "FAIL: $archive holds:"
    sed 's/^/      /' <<<"$listing"
    echo "      but should hold:"
    sed 's/^/      /' <<<"$wanted"
    status=1
  fi
}
all=PlimoxPlugIn-$version
expect "$all.zip" "$all/LICENSE" "$all/$reference" \
  "$all/linux-x86-64/PlimoxPlugIn_001.so" "$all/linux-x86/PlimoxPlugIn_001.so" "$all/linux-arm64/PlimoxPlugIn_001.so" \
  "$all/windows-x64/PlimoxPlugIn_001.DLL" "$all/windows-x86/PlimoxPlugIn_001.DLL"
for archive in linux-x86-64.tar.gz:so linux-x86.tar.gz:so linux-arm64.tar.gz:so windows-x64.zip:DLL windows-x86.zip:DLL; do
  name=$all-${archive%%:*}
  top=${name%.tar.gz}
  top=${top%.zip}
  expect "$name" "$top/LICENSE" "$top/$reference" "$top/PlimoxPlugIn_001.${archive##*:}"
done
exit $status

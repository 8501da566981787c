#!/usr/bin/env bash
# Checks the module file as the host's loader sees it, with the target
# toolchain's objdump:
#   check_module.sh OBJDUMP MODULE FORMAT
# FORMAT is the objdump file format the module must have: elf32-i386,
# elf64-x86-64, elf64-littleaarch64, pei-i386 or pei-x86-64. Every finding is printed; the exit
# code is 1 when any check failed.
#
# What must hold, on every platform:
#   - the file is of FORMAT;
#   - REALPluginMain is the only symbol it exports, by that plain name;
#   - it needs no library beyond the system's own (the C and C++ runtime
#     are linked in, so a host's machine need not have this toolchain's);
#   - each method record is three pointer-width words (12 bytes on 32-bit,
#     24 on 64-bit), and the table of thirteen is constant data that no code
#     of the module fills in at load.
# On Windows also: the export directory names the module
# "PlimoxPlugIn_001.DLL" and holds one entry, REALPluginMain at ordinal 1.
set -uo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: check_module.sh OBJDUMP MODULE FORMAT" >&2
  exit 2
fi
objdump=$1 module=$2 format=$3

# The only libraries a module may import: the system's, which every host
# machine has. Windows: the kernel and the C runtime that mingw-w64 targets.
# Linux: the C library.
readonly allowed_dlls="kernel32.dll msvcrt.dll"
readonly allowed_needed="libc.so.6"
readonly method_count=13

failures=0
pass() { echo "ok:   $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Runs objdump, or stops the check: without its output nothing can be told.
dump() {
  local out
  if ! out=$("$objdump" "$@" "$module" 2>&1); then
    echo "FAIL: $objdump $* $module: $out"
    exit 1
  fi
  printf '%s\n' "$out"
}

case $format in
  elf32-i386 | pei-i386) record_size=12 ;;
  elf64-x86-64 | elf64-littleaarch64 | pei-x86-64) record_size=24 ;;
  *)
    echo "check_module.sh: unknown format $format" >&2
    exit 2
    ;;
esac

[[ -f "$module" ]] || {
  echo "FAIL: no module file at $module"
  exit 1
}
echo "module: $module"

header=$(dump -f)
actual_format=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$header" | head -n 1)
if [[ "$actual_format" == "$format" ]]; then
  pass "file format $actual_format"
else
  fail "file format is '$actual_format', not $format"
fi

private=$(dump -p)

check_pe() {
  local magic
  magic=$(awk '$1 == "Magic" { print $2, $3 }' <<<"$private")
  local want_magic="010b (PE32)"
  [[ $format == pei-x86-64 ]] && want_magic="020b (PE32+)"
  if [[ "$magic" == "$want_magic" ]]; then pass "optional header magic $magic"; else fail "optional header magic '$magic', not $want_magic"; fi

  local exports
  exports=$(sed -n '/^The Export Tables/,/^PE File Base Relocations\|^The Function Table\|^Private flags/p' <<<"$private")
  if [[ -z "$exports" ]]; then
    fail "no export directory"
    return
  fi

  local name
  name=$(awk '$1 == "Name" { print $3; exit }' <<<"$exports")
  if [[ "$name" == "PlimoxPlugIn_001.DLL" ]]; then pass "export directory name $name"; else fail "export directory name '$name', not PlimoxPlugIn_001.DLL"; fi

  local base
  base=$(awk '/^Ordinal Base/ { print $3; exit }' <<<"$exports")
  if [[ "$base" == "1" ]]; then pass "ordinal base $base"; else fail "ordinal base '$base', not 1"; fi

  local address_count name_count
  address_count=$(awk '/^\tExport Address Table[ \t]+[0-9a-f]+$/ { print $4; exit }' <<<"$exports")
  name_count=$(awk '/^\t\[Name Pointer\/Ordinal\] Table/ { print $4; exit }' <<<"$exports")
  if [[ "$address_count" == "00000001" && "$name_count" == "00000001" ]]; then
    pass "one exported address, one exported name"
  else
    fail "exported addresses: '$address_count', exported names: '$name_count'; both must be 00000001"
  fi

  # Export Address Table -- Ordinal Base 1
  #   [   0] +base[   1] 14b0 Export RVA
  local entries
  entries=$(sed -n '/^Export Address Table -- /,/^$/p' <<<"$exports" | grep '^\s*\[')
  if [[ $(grep -c . <<<"$entries") -eq 1 && "$entries" =~ \+base\[\ *1\]\ [0-9a-f]+\ Export\ RVA$ ]]; then
    pass "address entry: $(xargs <<<"$entries")"
  else
    fail "address entries are not one Export RVA at ordinal 1: $(xargs <<<"$entries")"
  fi

  # [Ordinal/Name Pointer] Table
  #   [   0] REALPluginMain
  # With one address entry, the name's ordinal-table slot can only point at
  # it: REALPluginMain is ordinal 1.
  local names
  names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$exports" | tail -n +2 | grep '^\s*\[')
  if [[ $(grep -c . <<<"$names") -eq 1 && "$names" =~ ^[[:space:]]*\[\ *0\]\ REALPluginMain$ ]]; then
    pass "named export: $(xargs <<<"$names") (ordinal 1)"
  else
    fail "named exports are not REALPluginMain alone at ordinal 1: $(xargs <<<"$names")"
  fi

  local dlls dll
  dlls=$(awk '/DLL Name:/ { print $3 }' <<<"$private")
  for dll in $dlls; do
    if [[ " $allowed_dlls " == *" ${dll,,} "* ]]; then pass "imports $dll"; else fail "imports $dll, which is not a system DLL ($allowed_dlls)"; fi
  done
  [[ -n "$dlls" ]] || fail "no import directory (a mingw-w64 module imports at least KERNEL32.dll)"
}

check_elf() {
  # Defined dynamic symbols are what the loader can find: REALPluginMain, a
  # function in .text, alone. Undefined ones (weak runtime hooks) are fine,
  # and so are the local section symbols the AArch64 linker lists (flags
  # "l d", named after their section): no look-up by name finds those.
  local defined
  defined=$(dump -T | awk '/^[0-9a-f]+ / && $0 !~ /\*UND\*/ && !($2 == "l" && $3 == "d")')
  if [[ $(grep -c . <<<"$defined") -eq 1 && "$defined" =~ [[:space:]]g[[:space:]]+DF[[:space:]]\.text[[:space:]].*[[:space:]]REALPluginMain$ ]]; then
    pass "dynamic symbol: $(xargs <<<"$defined")"
  else
    fail "the defined dynamic symbols are not the function REALPluginMain alone:"
    sed 's/^/      /' <<<"$defined"
  fi

  local needed library
  needed=$(awk '$1 == "NEEDED" { print $2 }' <<<"$private")
  for library in $needed; do
    if [[ " $allowed_needed " == *" $library "* ]]; then pass "needs $library"; else fail "needs $library, which is not a system library ($allowed_needed)"; fi
  done
  [[ -n "$needed" ]] || pass "needs no shared library"
}

# The records as compiled: every unit's debug description of the record
# gives its size, and the table is method_count of them in read-only data.
check_records() {
  local sizes size
  sizes=$(dump --dwarf=info | awk '
    /DW_TAG_/ { inside = 0 }
    /DW_TAG_structure_type/ { inside = 1; named = 0 }
    inside && /DW_AT_name/ && $NF == "MethodDefinition" { named = 1 }
    inside && named && /DW_AT_byte_size/ { print $NF; inside = 0 }')
  if [[ -z "$sizes" ]]; then
    fail "no debug description of MethodDefinition: build with debug information (the presets do)"
  fi
  for size in $(sort -u <<<"$sizes"); do
    if [[ "$size" == "$record_size" ]]; then pass "MethodDefinition is $size bytes"; else fail "MethodDefinition is $size bytes, not $record_size"; fi
  done

  local symbols
  symbols=$(dump -t -C)
  if grep -q '_GLOBAL__sub_I' <<<"$symbols"; then
    fail "the module runs initializers at load: $(grep -o '_GLOBAL__sub_I[^ ]*' <<<"$symbols" | xargs)"
  else
    pass "no initializer runs at load"
  fi

  local table
  # A PE symbol in section -1 is an absolute symbol that link-time
  # optimisation leaves behind; only the one in a real section is the table.
  table=$(grep -E '(plimox::kMethodTable|_ZN6plimox12kMethodTableE)$' <<<"$symbols" | grep -v -E '\(sec +-[0-9]+\)' || true)
  if [[ $(grep -c . <<<"$table") -ne 1 ]]; then
    fail "no single plimox::kMethodTable symbol: $table"
    return
  fi
  if [[ $format == elf* ]]; then
    # 00003ea0 l     O .data.rel.ro	0000009c plimox::kMethodTable
    local section bytes
    section=$(awk '{ print $(NF - 2) }' <<<"$table")
    bytes=$((16#$(awk '{ print $(NF - 1) }' <<<"$table")))
    if [[ "$section" == .rodata* || "$section" == .data.rel.ro* ]]; then pass "table in $section"; else fail "table in $section, which the module may write"; fi
    if [[ $bytes -eq $((method_count * record_size)) ]]; then
      pass "table is $bytes bytes ($method_count records of $record_size)"
    else
      fail "table is $bytes bytes, not $method_count records of $record_size"
    fi
  else
    # [1097](sec  3)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x00000560 __ZN6plimox12kMethodTableE
    local number section
    number=$(sed -n 's/.*(sec *\([0-9]*\)).*/\1/p' <<<"$table")
    section=$(dump -h | awk -v idx=$((number - 1)) '$1 == idx { print $2 }')
    if [[ "$section" == .rdata ]]; then pass "table in $section"; else fail "table in '$section', which the module may write"; fi
  fi
}

case $format in
  pei-*) check_pe ;;
  elf*) check_elf ;;
esac
check_records

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

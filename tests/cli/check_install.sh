#!/usr/bin/env bash
# `cmake --install` of a build with plimox-host: the files it puts down, the
# man page as man renders it, and what bash completes with the installed
# completion script. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

if ! command -v man >/dev/null || [[ ! -f $build/tools/plimox-host/plimox-host.1 ]]; then
  echo "skipping: no man-db or no man page (help2man was not found at configure time)"
  exit 77
fi

cmake --install "$build" --prefix "$prefix" >/dev/null

# The files, beside the module and under share/.
for file in plimox-host PlimoxPlugIn_001.so share/man/man1/plimox-host.1 \
  share/bash-completion/completions/plimox-host; do
  [[ -f $prefix/$file ]] || fail "cmake --install put down no $file"
done
[[ -x $prefix/plimox-host ]] || fail "the installed plimox-host cannot be run"
"$prefix/plimox-host" list >/dev/null || fail "the installed plimox-host does not find its module"

# The man page renders, and holds what --help and --version say.
page=$(MANWIDTH=200 man -l "$prefix/share/man/man1/plimox-host.1" 2>&1)
while IFS= read -r wanted; do
  grep -qF -- "$wanted" <<<"$page" || fail "the rendered man page lacks: $wanted"
done <<'WANTED'
plimox-host - load the PlimoxPlugIn module in a stand-in host and call its methods
plimox-host [OPTIONS] COMMAND [WORD...]
time METHOD [WORD...]
--json print the report as JSON
--module PATH
5      a walk stopped because a call left ioOffset where it was
plugin-interface version: 5
WANTED

# Completions: the words on the line, then what bash offers for the last.
# shellcheck source=/dev/null
source "$prefix/share/bash-completion/completions/plimox-host"
host=$prefix/plimox-host
data=$prefix/share/man/man1/plimox-host
complete_line() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_WORDS[0]=$host
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _plimox_host
  echo "${COMPREPLY[*]}"
}
while IFS='|' read -r line wanted; do
  got=$(complete_line "$line")
  [[ $got == "$wanted" ]] || fail "completing '$line': got '$got', wanted '$wanted'"
done <<TABLE
plimox-host |list call walk time demo help
plimox-host t|time
plimox-host --trace |list call walk time demo help
plimox-host call Plimox_Nth|Plimox_NthField Plimox_NthFieldWithTrim
plimox-host --json time Plimox_Get|Plimox_GetByte Plimox_GetByteUpper Plimox_GetByteLower Plimox_GetChar
plimox-host call Plimox_CountFields @${data%plimox-host}plimox-host.|@$data.1
plimox-host walk |next back
plimox-host walk --tr|--trace --trim
plimox-host list --|--module --trace --help --version --json
plimox-host time --re|--repeat
plimox-host help w|walk
plimox-host --module $prefix/PlimoxPlugIn_001.so call Plimox_Tr|Plimox_Trim
TABLE

[[ $status -eq 0 ]] && echo "ok: plimox-host, its man page and its completion install and work"
exit $status

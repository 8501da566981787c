# bash completion for plimox-host: its commands, its options (those that go
# with the command on the line), the registered method names (asked of the
# module itself with `plimox-host list`), files after --module and after @.

_plimox_host() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="list call walk time demo help"
  local every="--module --trace --help --version"

  # The command and the words after it, skipping options and their values.
  local command= module= i word
  local -a words=()
  local ended=
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $ended ]]; then
      case $word in
        --) ended=1; continue ;;
        --module) module=${COMP_WORDS[i + 1]}; ((i++)); continue ;;
        --tag | --from | --repeat) ((i++)); continue ;;
        -[!0-9]*) continue ;;
      esac
    fi
    if [[ -z $command ]]; then
      command=$word
    else
      words+=("$word")
    fi
  done

  case $prev in
    --module)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --tag | --from | --repeat)
      COMPREPLY=()
      return
      ;;
  esac

  if [[ -z $ended && $cur == -* ]]; then
    local options=$every
    case $command in
      list) options+=" --json" ;;
      call) options+=" --json --tag --utf8" ;;
      walk) options+=" --json --tag --utf8 --trim --from" ;;
      time) options+=" --json --tag --utf8 --repeat" ;;
      demo) options+=" --utf8" ;;
      "") options+=" --json --tag --utf8 --trim --from --repeat" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    return
  fi

  case $command in
    help)
      ((${#words[@]} == 0)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
      return
      ;;
    walk)
      if ((${#words[@]} == 0)); then
        COMPREPLY=($(compgen -W "next back" -- "$cur"))
        return
      fi
      ;;
    call | time)
      if ((${#words[@]} == 0)); then
        local host=${COMP_WORDS[0]}
        local -a listing=("$host" list)
        [[ -n $module ]] && listing+=(--module "$module")
        local methods
        methods=$("${listing[@]}" 2>/dev/null | sed -n 's/^ *[0-9][0-9]*  \([A-Za-z_0-9]*\)(.*/\1/p')
        COMPREPLY=($(compgen -W "$methods" -- "$cur"))
        return
      fi
      ;;
    *) return ;;
  esac

  # A String word from a file: @PATH.
  if [[ $cur == @* && $cur != @@* ]]; then
    local -a files
    files=($(compgen -f -- "${cur#@}"))
    COMPREPLY=("${files[@]/#/@}")
  fi
}
complete -F _plimox_host plimox-host

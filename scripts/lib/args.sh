# shellcheck shell=bash
# Sourced: the one argument parser of the entry points.
#
#   markhaul_args ACCEPTED... -- ARG...
#       ACCEPTED words: --name (a flag), --name= or -n= (an option that takes a value, given as
#       "--name VALUE" or "--name=VALUE"), -D (CMake's -DNAME=VALUE, kept among the operands),
#       ... (other words are operands). Sets opt_<name> (dashes as underscores): 1 or 0 for a
#       flag, the value or "" for an option; the operands go to the array args. -h and --help
#       print the caller's usage and exit 0; anything else exits 2, saying why.
markhaul_args() {
  local accepted=" " word name
  while (($#)) && [ "$1" != -- ]; do
    accepted+="$1 "
    [[ "$1" == --* || "$1" == -?= ]] && markhaul_args_set "$1" "$([[ "$1" == *= ]] || echo 0)"
    shift
  done
  shift
  args=()
  while (($#)); do
    word=$1
    shift
    name=${word%%=*}
    case "$word" in
    -h | --help)
      usage
      exit 0
      ;;
    -D?*) [[ "$accepted" == *" -D "* ]] || markhaul_args_refuse "unknown argument '$word'" ;;
    -*)
      if [[ "$accepted" == *" $name= "* ]]; then
        if [[ "$word" != *=* ]]; then
          (($#)) || markhaul_args_refuse "$name needs a value"
          word+="=$1"
          shift
        fi
        markhaul_args_set "$name" "${word#*=}"
      elif [[ "$accepted" == *" $word "* ]]; then
        markhaul_args_set "$word" 1
      else
        markhaul_args_refuse "unknown argument '$word'"
      fi
      continue
      ;;
    *) [[ "$accepted" == *" ... "* ]] || markhaul_args_refuse "unexpected argument '$word'" ;;
    esac
    args+=("$word")
  done
}
markhaul_args_set() { # ACCEPTED-WORD VALUE
  local name=${1#-}
  name=${name#-}
  name=${name%=}
  printf -v "opt_${name//-/_}" '%s' "$2"
}
markhaul_args_refuse() {
  echo "${0##*/}: $1 (try --help)" >&2
  exit 2
}

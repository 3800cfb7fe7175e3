# bash completion for tavzmd: the commands, each command's options, the
# choices of those that take one of a few words, directories, files, and
# the devices a line can be (/dev/tty*, ptys under /dev/pts).

_tavzmd_lines() {
  local devices
  devices=$(compgen -G '/dev/tty*'; compgen -G '/dev/pts/[0-9]*'; compgen -G '/dev/serial/by-id/*')
  compgen -W "- tcp: listen: $devices" -- "$1"
  compgen -f -- "$1"
}

_tavzmd() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--protocol=zm": the word breaks at "=".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "send receive term --help --version" -- "$cur")
    return
  fi
  local command=${COMP_WORDS[1]}
  # After "term ... --" the words are the command's own.
  local i
  for ((i = 2; i < COMP_CWORD; i++)); do
    if [[ $command == term && ${COMP_WORDS[i]} == -- ]]; then
      if ((i == COMP_CWORD - 1)); then
        mapfile -t COMPREPLY < <(compgen -c -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      fi
      return
    fi
  done

  case $prev in
    -p | --protocol)
      mapfile -t COMPREPLY < <(compgen -W "zmodem xmodem xmodem-crc xmodem-1k ymodem ymodem-g" -- "$cur")
      return ;;
    -l | --line)
      mapfile -t COMPREPLY < <(_tavzmd_lines "$cur" | sort -u)
      [[ ${COMPREPLY[0]:-} == *: && ${#COMPREPLY[@]} -eq 1 ]] && compopt -o nospace 2>/dev/null
      return ;;
    --baud)
      mapfile -t COMPREPLY < <(compgen -W "9600 19200 38400 57600 115200 230400 250000 460800 500000 921600 1000000 2000000" -- "$cur")
      return ;;
    --flow)
      mapfile -t COMPREPLY < <(compgen -W "none rtscts" -- "$cur")
      return ;;
    --on-exists)
      mapfile -t COMPREPLY < <(compgen -W "ask overwrite resume backup skip" -- "$cur")
      return ;;
    --progress)
      mapfile -t COMPREPLY < <(compgen -W "auto bar plain none" -- "$cur")
      return ;;
    --auto-start)
      mapfile -t COMPREPLY < <(compgen -W "yes ask no" -- "$cur")
      return ;;
    -d | --dir)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return ;;
    --trace | --log)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      compopt -o filenames 2>/dev/null
      return ;;
    --idle-timeout | --tick-ms | --escape)
      return ;;
  esac

  local common="--protocol --line --baud --flow --carrier --quiet --progress --idle-timeout
                --trace --tick-ms --crc16 --escape-all --help -p -l -q -h"
  local options
  case $command in
    send) options="$common --skip-missing --recursive -r" ;;
    receive) options="$common --dir --on-exists --dirs -d" ;;
    term) options="--line --baud --flow --dir --on-exists --dirs --auto-start --escape --log --crc16
                   --escape-all --help -l -d -h --" ;;
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [[ $command != term ]]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    compopt -o filenames 2>/dev/null
  fi
}
complete -F _tavzmd tavzmd

# shellcheck shell=bash disable=SC2154  # $work and the Wine variables are the sourcing test's
# Sourced by the transfer tests under Wine (after wine_env.sh, with $work
# set): the cases' COM port, the checks of what arrived, and `run_case`,
# which runs one transfer between a peer under socat and the test host or
# tavzmd.exe, and counts it in $passed or $failed.
# COM40: past the ports Wine maps to the machine's own serial devices.
port=COM40
link="$WINEPREFIX/dosdevices/com40"
passed=0
failed=0

# same FILE RECEIVED [FILL]: identical, or with FILL only 0x1A bytes after it.
same() {
  local want=$1 got=$2 fill=${3:-0}
  [ -f "$got" ] || { echo "nothing received"; return 1; }
  local n m
  n=$(stat -c %s "$want")
  m=$(stat -c %s "$got")
  if [ "$fill" = 0 ] || [ "$m" = "$n" ]; then
    cmp -s "$want" "$got" || { echo "content differs ($m bytes for $n)"; return 1; }
    return 0
  fi
  ((m > n && m - n <= fill)) || { echo "$m bytes for $n"; return 1; }
  cmp -s -n "$n" "$want" "$got" || { echo "content differs"; return 1; }
  [ -z "$(tail -c +$((n + 1)) "$got" | tr -d '\032')" ] || { echo "fill other than 0x1A"; return 1; }
}

# shorter FILE RECEIVED: what was received is less than the whole file.
shorter() {
  local n m=0
  n=$(stat -c %s "$1")
  [ -f "$2" ] && m=$(stat -c %s "$2")
  ((m < n)) || { echo "all $m bytes arrived: the cancel did not take"; return 1; }
}

# run_case LABEL PEER_COMMAND HOST_MODE HOST_PATH WANT GOT FILL|CHECK [CHOICE]
# CHECK is a function given WANT and GOT that prints what is wrong. The
# host is the test host, or tavzmd.exe when HOST_MODE starts with "exe ":
# its words are the tool's arguments, HOST_PATH follows them (several
# paths are separated by "|").
run_case() {
  local label=$1 peer=$2 mode=$3 path=$4 want=$5 got=$6 fill=$7 choice=${8:-}
  local host=(test_host.exe "$mode" "$port" "$path" ${choice:+"$choice"})
  # shellcheck disable=SC2206  # the mode's words are the tool's arguments
  if [[ "$mode" == exe\ * ]]; then
    local paths
    IFS='|' read -r -a paths <<<"$path"
    host=(tavzmd.exe ${mode#exe } "${paths[@]}" -l "$port")
  fi
  rm -f "$link"
  (cd "$work" && exec timeout 90 socat -t 2 PTY,link="$link",raw,echo=0 \
    SYSTEM:"$peer",stderr 2>>"$work/peer.log") &
  local socat_pid=$!
  for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
  local host_rc=0
  wine_run 90 "${host[@]}" >>"$work/host.log" 2>&1 || host_rc=$?
  wait "$socat_pid" || true
  local problem=""
  if [ "$host_rc" != 0 ]; then
    problem="the test host ended with $host_rc: $(tail -1 "$work/host.log")"
  elif [[ "$fill" =~ ^[0-9]+$ ]]; then
    problem=$(same "$want" "$got" "$fill") || true
  else
    problem=$("$fill" "$want" "$got") || true
  fi
  if [ -z "$problem" ]; then
    echo "ok   $label"
    passed=$((passed + 1))
  else
    echo "FAIL $label: $problem"
    tail -5 "$work/peer.log" | sed 's/^/  peer: /'
    failed=$((failed + 1))
  fi
}

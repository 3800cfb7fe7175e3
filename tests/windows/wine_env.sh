# Sourced by the tests under Wine: a Wine prefix of the build's own, a
# headless X display for the windows the library opens, and `wine_run` to
# run a program of the build with a time limit, its noise kept in a log.
#   WINE_BUILD_DIR  the Windows build directory (the DLLs and test_host.exe)
export WINEPREFIX="$WINE_BUILD_DIR/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or HTML engine to install
export WINEARCH=win32

wine_log="$WINE_BUILD_DIR/wine-$$.log"
xvfb_pid=""

wine_start() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 120 wineboot -i >>"$wine_log" 2>&1 || { echo "wineboot failed; see $wine_log"; return 1; }
  fi
  # A display of our own, whatever DISPLAY says: the first number with no
  # lock file.
  local n=90
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 800x600x16 -nolisten tcp >>"$wine_log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  [ -e "/tmp/.X11-unix/X$n" ] || { echo "Xvfb did not start; see $wine_log"; return 1; }
}

wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}

# wine_run SECONDS PROGRAM ARGS...: runs a program of the build directory.
wine_run() {
  local seconds=$1
  shift
  (cd "$WINE_BUILD_DIR" && timeout "$seconds" wine "$@" 2>>"$wine_log")
}

# The Windows form of a path on this machine (Wine's drive Z: is /).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

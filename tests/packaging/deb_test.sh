#!/usr/bin/env bash
# The Debian packages as cpack -G DEB makes them from this build: their
# names, contents and dependencies (dpkg-deb -c / -I), the library's SONAME
# and shlibs, then all three unpacked into a scratch root (dpkg -x), where
# the tool runs from its own library, its man page renders and its bash
# completion completes.
set -uo pipefail
build=$TAVZMD_BUILD
work=$(mktemp -d /tmp/tavzmd-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { echo "FAIL no version in $build/CPackConfig.cmake"; exit 1; }
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
arch=$(dpkg --print-architecture)
tool=$work/out/tavzmd_${version}_$arch.deb
library=$work/out/libtavzmd1_${version}_$arch.deb
dev=$work/out/libtavzmd-dev_${version}_$arch.deb
for deb in "$tool" "$library" "$dev"; do
  [ -f "$deb" ] || { echo "FAIL no $(basename "$deb"); made: $(ls "$work/out")"; exit 1; }
done

# contains DEB PATH...: every PATH is in the package.
contains() {
  local deb=$1 listing
  shift
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for path in "$@"; do
    grep -qx -- "./$path" <<<"$listing" || fail "$(basename "$deb") lacks $path"
  done
}
contains "$tool" usr/bin/tavzmd usr/share/man/man1/tavzmd.1.gz \
  usr/share/bash-completion/completions/tavzmd usr/share/zsh/vendor-completions/_tavzmd \
  usr/share/fish/vendor_completions.d/tavzmd.fish usr/share/doc/tavzmd/copyright
contains "$library" "usr/lib/libtavzmd.so.$version" usr/lib/libtavzmd.so.1 \
  usr/share/doc/libtavzmd1/copyright
contains "$dev" usr/include/tavzmd/tavzmd.h usr/include/tavzmd/caller.h usr/lib/libtavzmd.so \
  usr/lib/pkgconfig/tavzmd.pc usr/share/doc/libtavzmd-dev/copyright
# Nothing of the library's in the tool's package, nothing of the -dev's in the library's.
dpkg-deb -c "$tool" | grep -q 'usr/lib/' && fail "the tool's package holds library files"
dpkg-deb -c "$library" | grep -qE 'include/|\.pc$|libtavzmd\.so$' && fail "the library's package holds development files"

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$tool" Package)" = tavzmd ] || fail "tool package name: $(field "$tool" Package)"
# The tool depends on its library's package of this version and on what
# dpkg-shlibdeps found (the C and C++ runtimes at least).
depends=$(field "$tool" Depends)
for want in "libtavzmd1 (= $version)" "libc6 (>= " "libstdc++6 (>= "; do
  grep -qF -- "$want" <<<"$depends" || fail "tavzmd Depends lacks '$want': $depends"
done
grep -qF "libtavzmd1 (= $version)" <<<"$(field "$dev" Depends)" || fail "libtavzmd-dev Depends: $(field "$dev" Depends)"
grep -qF "libc6 (>= " <<<"$(field "$library" Depends)" || fail "libtavzmd1 Depends: $(field "$library" Depends)"
[ "$(field "$library" Section)" = libs ] || fail "libtavzmd1 Section: $(field "$library" Section)"
dpkg-deb -I "$tool" | grep -q '^ Description: ' || fail "tavzmd has no Description"
mkdir "$work/control"
dpkg-deb -e "$library" "$work/control"
[ "$(cat "$work/control/shlibs" 2>/dev/null)" = "libtavzmd 1 libtavzmd1 (= $version)" ] ||
  fail "libtavzmd1 shlibs: $(cat "$work/control/shlibs" 2>/dev/null)"
grep -q ldconfig "$work/control/postinst" 2>/dev/null || fail "libtavzmd1 runs no ldconfig"

root=$work/root
for deb in "$tool" "$library" "$dev"; do dpkg -x "$deb" "$root"; done
soname=$(readelf -d "$root/usr/lib/libtavzmd.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtavzmd.so.1 ] || fail "SONAME: $soname"
# The unpacked tool loads the unpacked library, not the build's.
loaded=$(ldd "$root/usr/bin/tavzmd" | awk '/libtavzmd/ {print $3}')
[ "$(realpath "$loaded")" = "$(realpath "$root/usr/lib/libtavzmd.so.$version")" ] ||
  fail "the unpacked tool loads $loaded"
got=$("$root/usr/bin/tavzmd" --version)
[ "$got" = "$("$TAVZMD" --version)" ] || fail "unpacked tavzmd --version: $got"
"$root/usr/bin/tavzmd" send --help | grep -q '^Usage: tavzmd send' || fail "unpacked tavzmd send --help"
warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/tavzmd.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l of the unpacked page: $warnings"
MANWIDTH=80 man -l "$root/usr/share/man/man1/tavzmd.1.gz" 2>/dev/null | grep -q 'tavzmd receive' ||
  fail "the unpacked man page has no synopsis"
offered=$(bash -c 'source "$1"; COMP_WORDS=(tavzmd se); COMP_CWORD=1; _tavzmd; echo "${COMPREPLY[*]}"' _ \
  "$root/usr/share/bash-completion/completions/tavzmd")
[ "$offered" = send ] || fail "the unpacked bash completion offers '$offered' for 'se'"
# The -dev package's pkg-config file points into the root it was unpacked in.
cflags=$(PKG_CONFIG_PATH=$root/usr/lib/pkgconfig pkg-config --cflags tavzmd | xargs)
[ "$(realpath -m "${cflags#-I}")" = "$(realpath "$root/usr/include")" ] || fail "pkg-config --cflags: $cflags"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))

#!/bin/sh
# install_and_call.sh CMAKE BUILD_DIR LIBDIR PROGRAM.c EXTRA_CFLAGS SOVERSION
set -eu
cmake=$1 build=$2 libdir=$3 program=$4 extra=$5 soversion=$6

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tessal-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
[ -f "$prefix/include/tessal.h" ] || fail "no include/tessal.h"
[ -x "$prefix/bin/tessal" ] || fail "no bin/tessal"
soname=$(objdump -p "$prefix/$libdir/libtessal.so" | sed -n 's/^ *SONAME *//p')
[ "$soname" = "libtessal.so.$soversion" ] || fail "soname is '$soname'"
[ -e "$prefix/$libdir/$soname" ] || fail "no $libdir/$soname"

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086  # the flags are words
cc -std=c11 -Wall -Wextra -pedantic -Werror $extra "$program" \
  $(pkg-config --cflags --libs tessal) -o "$prefix/call_autoace"
LD_LIBRARY_PATH="$(pkg-config --variable=libdir tessal)" "$prefix/call_autoace"

version=$("$prefix/bin/tessal" --version)
echo "$version"
case "$version" in
  *"$prefix/$libdir/"*) ;;
  *) fail "the installed host did not load the installed library" ;;
esac

#!/bin/sh
# Builds the Debian package from a build folder, unpacks it into a temporary
# root and runs the programs from there: the package holds what a site
# installs, its dependencies come from the libraries the programs link, and
# velmarkon --version answers with the build's version. A package of the
# hardened Release build is what a site installs: lintian finds no error and
# no warning in it, and every program carries the hardening.
#   tests/package-test.sh BUILD_DIR VERSION [CPACK [hardened|plain]]
set -u
build=$1
version=$2
cpack=${3:-cpack}
hardened=${4:-plain}
tools="$cpack dpkg-deb dpkg-shlibdeps"
[ "$hardened" = plain ] || tools="$tools lintian readelf"
for tool in $tools; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "$tool is not installed (Debian: cmake, dpkg-dev, lintian, binutils)"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  exit 1
fi
deb=$(ls "$tmp"/out/*.deb)
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q "libsqlite3" || fail "the dependencies do not name libsqlite3"
if grep -q "VK_HAVE_ODBC" "$build/CMakeFiles/vkcore.dir/flags.make" 2>/dev/null; then
  echo "$depends" | grep -q "libodbc" || fail "the dependencies do not name unixODBC's library"
fi

dpkg -x "$deb" "$tmp/root"
root=$tmp/root/usr
for f in bin/velmarkon bin/velmarkon-ini bin/velmarkon-show bin/velmarkon-status \
  share/man/man1/velmarkon.1.gz share/man/man1/velmarkon-ini.1.gz \
  share/man/man1/velmarkon-show.1.gz share/man/man1/velmarkon-status.1.gz \
  share/velmarkon/schema/sqlite.sql \
  share/velmarkon/schema/postgresql.sql share/velmarkon/schema/oracle.sql \
  share/doc/velmarkon/README.md share/doc/velmarkon/odbc.md share/doc/velmarkon/scheduling.md \
  share/doc/velmarkon/copyright share/doc/velmarkon/changelog.Debian.gz \
  lib/systemd/system/velmarkon@.service lib/systemd/system/velmarkon@.timer \
  lib/systemd/system/velmarkon-tables@.service lib/systemd/system/velmarkon-tables@.timer \
  lib/systemd/system/velmarkon-request@.service lib/systemd/system/velmarkon-request@.timer; do
  [ -e "$root/$f" ] || fail "the package lacks $f"
done
gzip -dc "$root/share/doc/velmarkon/changelog.Debian.gz" | head -n 1 |
  grep -qF "velmarkon ($(dpkg-deb -f "$deb" Version)) " ||
  fail "the newest entry of changelog.Debian.gz is not the package's version"

for p in velmarkon velmarkon-ini velmarkon-show velmarkon-status; do
  out=$("$root/bin/$p" --version 2>&1)
  rc=$?
  echo "$out" | head -n 1
  [ $rc -eq 0 ] || fail "$p --version exited with $rc"
  echo "$out" | grep -q "^$p $version" || fail "$p --version does not show version $version"
  echo "$out" | grep -q "^database back ends: sqlite" || fail "$p --version does not list the back ends"
done

if [ "$hardened" = hardened ]; then
  # Each program: relocations read-only after start (RELRO, bound now),
  # the stack protector and fortified C library calls.
  for p in velmarkon velmarkon-ini velmarkon-show velmarkon-status; do
    elf=$(readelf -lW -dW --dyn-syms "$root/bin/$p")
    echo "$elf" | grep -q GNU_RELRO || fail "$p has no RELRO segment"
    echo "$elf" | grep -qE 'FLAGS.*(BIND_NOW| NOW)' || fail "$p is not linked with -z now"
    echo "$elf" | grep -q __stack_chk_fail || fail "$p has no stack protector"
    echo "$elf" | grep -qE '__[a-z_]+_chk(@|$)' || fail "$p has no fortified call"
  done
  # No error and no warning; info-level tags are shown, not counted.
  lintian --fail-on error,warning --display-info "$deb" || fail "lintian found errors or warnings"
fi

if [ $failed -ne 0 ]; then
  dpkg-deb -c "$deb"
  exit 1
fi
echo "package checks passed"

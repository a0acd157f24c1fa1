#!/bin/sh
# Builds the Debian package from a build folder, unpacks it into a temporary
# root and runs the programs from there: the package holds what a site
# installs, its dependencies come from the libraries the programs link, and
# velmarkon --version answers with the build's version. Its postinst, run on
# a scratch root, makes the account and the site tree the units and the
# README's quick start use; the logrotate snippet, the units and the docs
# name one tree and one account.
# A package of the hardened Release build is what a site installs: lintian
# finds no error and no warning in it, and every program carries the
# hardening.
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
  lib/systemd/system/velmarkon-request@.service lib/systemd/system/velmarkon-request@.timer \
  lib/systemd/system/velmarkon-textfile.service lib/systemd/system/velmarkon-textfile.timer \
  lib/sysusers.d/velmarkon.conf lib/tmpfiles.d/velmarkon.conf ../etc/logrotate.d/velmarkon; do
  [ -e "$root/$f" ] || fail "the package lacks $f"
done
gzip -dc "$root/share/doc/velmarkon/changelog.Debian.gz" | head -n 1 |
  grep -qF "velmarkon ($(dpkg-deb -f "$deb" Version)) " ||
  fail "the newest entry of changelog.Debian.gz is not the package's version"

[ "$(dpkg-deb -I "$deb" conffiles 2>/dev/null)" = /etc/logrotate.d/velmarkon ] ||
  fail "the logrotate snippet is not the package's one conffile"

# The postinst on a scratch root with the package's files (DPKG_ROOT, as
# dpkg gives it): the account, then the tree with the owners and modes of
# the quick start.
site=$tmp/site
dpkg -x "$deb" "$site"
dpkg-deb -e "$deb" "$tmp/control"
if command -v systemd-sysusers >/dev/null 2>&1 && command -v systemd-tmpfiles >/dev/null 2>&1; then
  DPKG_ROOT=$site sh "$tmp/control/postinst" configure >"$tmp/postinst.log" 2>&1 ||
    { cat "$tmp/postinst.log"; fail "the postinst failed"; }
  ids=$(awk -F: '$1 == "velmarkon" { print $3 ":" $4 ":" $7 }' "$site/etc/passwd" 2>/dev/null)
  uid=${ids%%:*}
  gid=$(echo "$ids" | cut -d: -f2)
  [ -n "$uid" ] && [ "${ids##*:}" = /usr/sbin/nologin ] ||
    fail "the postinst made no account velmarkon without a login shell: \"$ids\""
  t=$site/srv/velmarkon
  while read -r mode owner path; do
    want_uid=0 want_gid=0
    case $owner in velmarkon:*) want_uid=$uid ;; esac
    case $owner in *:velmarkon) want_gid=$gid ;; esac
    got=$(stat -c '%a %u:%g' "$t/$path" 2>/dev/null)
    [ "$got" = "$mode $want_uid:$want_gid" ] ||
      fail "/srv/velmarkon/$path is \"$got\", not \"$mode $owner\" ($want_uid:$want_gid)"
  done <<TREE
750 root:velmarkon files
640 root:velmarkon files/korvantis.ini
755 root:root site/bde/prog
750 velmarkon:velmarkon site/bde/prog/download
750 velmarkon:velmarkon site/bde/prog/download/Msg
770 velmarkon:velmarkon site/bde/prog/Comm/Buff
TREE
else
  echo "SKIPPED: the postinst (systemd-sysusers and systemd-tmpfiles are not installed)"
fi

# One tree and one account: the units' working folder and account, the
# logrotate snippet's log and su, the tree the postinst makes, and every
# /srv path of the README and docs/scheduling.md.
units=$root/lib/systemd/system
work=$(sed -n 's/^WorkingDirectory=//p' "$units"/*.service | sort -u)
user=$(sed -n 's/^User=//p' "$units"/*.service | sort -u)
[ "$work" = /srv/velmarkon/site/bde/prog/download ] && [ "$user" = velmarkon ] ||
  fail "the units run as \"$user\" in \"$work\""
logrotate=$root/../etc/logrotate.d/velmarkon
grep -qx "$work/Msg/Velmarkon.Txt {" "$logrotate" && grep -qx "    su $user $user" "$logrotate" ||
  fail "the logrotate snippet does not rotate $work/Msg/Velmarkon.Txt as $user"
grep -q "^d $work/Msg " "$root/lib/tmpfiles.d/velmarkon.conf" ||
  fail "tmpfiles.d/velmarkon.conf does not make $work/Msg"
grep -q "^u $user " "$root/lib/sysusers.d/velmarkon.conf" || fail "sysusers.d makes no $user"
for doc in README.md scheduling.md; do
  other=$(grep -o '/srv/[A-Za-z0-9_./-]*' "$root/share/doc/velmarkon/$doc" |
    grep -v '^/srv/velmarkon\(/\|$\)')
  [ -z "$other" ] || fail "$doc names a tree other than /srv/velmarkon: $other"
done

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

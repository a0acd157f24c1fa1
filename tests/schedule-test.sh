#!/bin/sh
# The schedules a site installs. The systemd units as `cmake --install` puts
# them run the program with the right arguments and end with the right status
# (with a stand-in program), the textfile unit replaces the node exporter's
# file whole or not at all, the update-request runs start apart from the
# table runs, and all pass `systemd-analyze verify` and score at most 4.0 in
# `systemd-analyze security` (skipped, status 77, where systemd-analyze
# cannot run at all); the Windows task starts the program where
# docs/windows.md puts it.
#   tests/schedule-test.sh SOURCE_DIR BUILD_DIR [CMAKE]
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failed=1
}

xml=$src/docs/windows/velmarkon-task.xml
command=$(sed -n 's:.*<Command>\(.*\)</Command>.*:\1:p' "$xml")
folder=$(sed -n 's:.*<WorkingDirectory>\(.*\)</WorkingDirectory>.*:\1:p' "$xml")
[ "$command" = "$folder\\velmarkon.exe" ] && grep -qF "$command" "$src/docs/windows.md" ||
  fail "the task starts \"$command\", not velmarkon.exe in \"$folder\" as docs/windows.md has it"

root=$tmp/root
DESTDIR=$root "${3:-cmake}" --install "$2" --prefix /usr >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; exit 1; }
units=$root/usr/lib/systemd/system

# Each unit's ExecStart= as systemd runs it (continued lines joined, %I the
# instance, $$ and %% unescaped), with a stand-in velmarkon that notes its
# arguments and ends with the status VK_STUB_FAIL gives its table (or marker).
mkdir "$tmp/bin"
printf '%s\n' '#!/bin/sh' 'echo "$*" >>"$VK_STUB_LOG"' \
  'for f in $VK_STUB_FAIL; do case $f in "${2:-$1}="*) exit "${f#*=}" ;; esac; done' \
  >"$tmp/bin/velmarkon"
chmod +x "$tmp/bin/velmarkon"
exec_start() {  # UNIT: its ExecStart= as words for eval
  awk '/\\$/ { sub(/\\$/, " "); printf "%s", $0; next } { print }' "$units/$1.service" |
    sed -n 's/^ExecStart=//p' | sed -e 's/%I/"$instance"/' -e 's/%%/%/g' -e 's/\$\$/$/g'
}
run_unit() {  # UNIT INSTANCE FAILS: prints the calls and the status
  instance=$2 fails=$3
  cmd=$(exec_start "$1")
  : >"$tmp/calls"
  (eval "set -- $cmd" && PATH=$tmp/bin:$PATH VK_STUB_LOG=$tmp/calls VK_STUB_FAIL=$fails "$@" 2>/dev/null)
  echo "status $?" >>"$tmp/calls"
  tr '\n' ',' <"$tmp/calls"
}
calls7=$(for t in Kvs501Apk Kvs504App Kvs530Apg Kvs531Apl Kvs521Ubg Kvs510Prv Kvs537Ksg; do
  printf 'W1 %s,' "$t"; done)
while IFS='|' read -r unit instance fails want; do
  got=$(run_unit "$unit" "$instance" "$fails")
  [ "$got" = "$want" ] || fail "$unit.service $instance failing \"$fails\": \"$got\", not \"$want\""
done <<EOF
velmarkon@|W1:Kvs501Apk||W1 Kvs501Apk,status 0,
velmarkon@|W1:Kvs531Apl|Kvs531Apl=3|W1 Kvs531Apl,status 3,
velmarkon@|A:B:Kvs510Prv||A:B Kvs510Prv,status 0,
velmarkon@|W1||status 255,
velmarkon-tables@|W1||${calls7}status 0,
velmarkon-tables@|W1|Kvs504App=3 Kvs510Prv=4|${calls7%W1 Kvs537Ksg,}status 3,
velmarkon-tables@|W1|Kvs530Apg=134|W1 Kvs501Apk,W1 Kvs504App,W1 Kvs530Apg,status 134,
velmarkon-request@|W1|W1=123|W1,status 123,
EOF
got=$(export VELMARKON_TABLES="Kvs510Prv Kvs501Apk" && run_unit velmarkon-tables@ W1 "")
[ "$got" = "W1 Kvs510Prv,W1 Kvs501Apk,status 0," ] || fail "VELMARKON_TABLES ran \"$got\""
# "No update request" is nothing to do, and only for the request run.
[ "$(cat "$units"/*.service | grep '^SuccessExitStatus=')" = SuccessExitStatus=123 ] &&
  grep -q '^SuccessExitStatus=123$' "$units/velmarkon-request@.service" ||
  fail "SuccessExitStatus=123 belongs to velmarkon-request@.service alone"

# The textfile unit, with a stand-in velmarkon-status that prints one metric
# and ends with VK_STUB_STATUS: what it printed becomes velmarkon.prom in the
# state folder, for the node exporter (another account) to read; when it
# fails, the file before it stays and nothing is left beside it.
printf '%s\n' '#!/bin/sh' '[ "$1" = --prometheus ] || exit 2' 'echo "velmarkon_database_up $VK_STUB_UP"' \
  'exit "${VK_STUB_STATUS:-0}"' >"$tmp/bin/velmarkon-status"
chmod +x "$tmp/bin/velmarkon-status"
state=$tmp/state
mkdir "$state"
umask=$(sed -n 's/^UMask=//p' "$units/velmarkon-textfile.service")
while read -r up status want_status want; do
  cmd=$(exec_start velmarkon-textfile)
  (eval "set -- $cmd" && umask "$umask" && PATH=$tmp/bin:$PATH STATE_DIRECTORY=$state \
    VK_STUB_UP=$up VK_STUB_STATUS=$status "$@" 2>/dev/null)
  got_status=$?
  got=$(cat "$state/velmarkon.prom" 2>/dev/null)
  [ "$got_status" = "$want_status" ] && [ "$got" = "velmarkon_database_up $want" ] &&
    [ "$(ls -A "$state")" = velmarkon.prom ] && [ "$(stat -c %a "$state/velmarkon.prom")" = 644 ] ||
    fail "velmarkon-textfile with status $status: \"$got\" ($(ls -A "$state" | tr '\n' ' ')mode" \
      "$(stat -c %a "$state/velmarkon.prom" 2>/dev/null)), unit status $got_status"
done <<EOF
1 0 0 1
0 1 1 1
0 0 0 0
EOF

if ! systemd-analyze --version >/dev/null 2>&1; then
  [ $failed -eq 0 ] || exit 1
  echo "SKIPPED: systemd-analyze cannot run here (Debian: systemd): the units were not verified"
  exit 77
fi
# Templates are loaded under an instance name (verify's PATH:NAME form);
# Documentation=man:... is looked up among the installed manual pages.
names="velmarkon@W1:Kvs501Apk velmarkon-tables@W1 velmarkon-request@W1 velmarkon-textfile"
set --
for name in $names; do
  for kind in service timer; do
    case $name in
      *@*) set -- "$@" "$units/${name%%@*}@.$kind:$name.$kind" ;;
      *) set -- "$@" "$units/$name.$kind" ;;
    esac
  done
done
MANPATH=$root/usr/share/man systemd-analyze verify "$@" >"$tmp/verify.log" 2>&1 ||
  { cat "$tmp/verify.log"; fail "systemd-analyze verify"; }
cd "$units" || exit 1
for name in $names; do  # --threshold counts in tenths
  systemd-analyze security --offline=yes --threshold=40 "$name.service" >"$tmp/security.log" 2>&1
  rc=$?
  level=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p' "$tmp/security.log")
  echo "$name.service: exposure level $level"
  [ $rc -eq 0 ] && awk -v l="${level:-99}" 'BEGIN { exit !(l <= 4.0) }' ||
    { grep '✗' "$tmp/security.log"; fail "$name.service: exposure above 4.0 (status $rc)"; }
done

# The update-request runs start apart from the table runs of their marker,
# which take the same run lock: no start of the next hours is shared.
elapses() {  # TIMER: its next 24 elapse times
  systemd-analyze calendar --iterations=24 \
    "$(sed -n 's/^OnCalendar=//p' "$units/$1.timer")" 2>/dev/null |
    sed -n 's/.*\(Next elapse\|Iter\. #[0-9]*\): //p'
}
(elapses velmarkon-tables@ && elapses velmarkon@) >"$tmp/tables"
elapses velmarkon-request@ >"$tmp/request"
shared=$(grep -xF -f "$tmp/tables" "$tmp/request")
[ -s "$tmp/tables" ] && [ -s "$tmp/request" ] && [ -z "$shared" ] ||
  fail "velmarkon-request@.timer starts with the table runs: $shared"

[ $failed -eq 0 ] || exit 1
echo "schedule checks passed"

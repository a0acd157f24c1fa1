#!/bin/sh
# The schedules a site installs: the systemd units as `cmake --install` puts
# them (what the package holds) start the program with the right arguments
# and end with the right status (run with a stand-in program), pass
# `systemd-analyze verify`, and score at most 4.0 in `systemd-analyze
# security`; the Windows task starts the program where docs/windows.md puts
# it. Exits 77 (skipped) when systemd-analyze cannot run at all, after the
# other checks.
#   tests/schedule-test.sh SOURCE_DIR BUILD_DIR [CMAKE]
set -u
src=$1
build=$2
cmake=${3:-cmake}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failed=1
}

# The Windows task runs the program from the working folder, as docs/windows.md
# installs it there.
xml=$src/docs/windows/velmarkon-task.xml
command=$(sed -n 's:.*<Command>\(.*\)</Command>.*:\1:p' "$xml")
folder=$(sed -n 's:.*<WorkingDirectory>\(.*\)</WorkingDirectory>.*:\1:p' "$xml")
[ "$command" = "$folder\\velmarkon.exe" ] ||
  fail "the task starts \"$command\", not velmarkon.exe in its working folder \"$folder\""
grep -qF "$command" "$src/docs/windows.md" || fail "docs/windows.md does not name \"$command\""

root=$tmp/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; exit 1; }
units=$root/usr/lib/systemd/system
for unit in velmarkon@ velmarkon-tables@ velmarkon-request@; do
  for kind in service timer; do
    [ -f "$units/$unit.$kind" ] || fail "lib/systemd/system/$unit.$kind is not installed"
  done
done

# Each unit's ExecStart= as systemd runs it, with a stand-in velmarkon that
# notes its arguments and ends with the status VK_STUB_FAIL names for its
# table (or, alone, its marker).
mkdir "$tmp/bin"
cat >"$tmp/bin/velmarkon" <<'EOF'
#!/bin/sh
echo "$*" >>"$VK_STUB_LOG"
for f in $VK_STUB_FAIL; do
  case $f in "${2:-$1}="*) exit "${f#*=}" ;; esac
done
exit 0
EOF
chmod +x "$tmp/bin/velmarkon"
run_unit() {  # UNIT INSTANCE FAILS: runs its ExecStart=, prints the calls and the status
  instance=$2
  fails=$3
  cmd=$(awk '/\\$/ { sub(/\\$/, " "); printf "%s", $0; next } { print }' "$units/$1.service" |
    sed -n 's/^ExecStart=//p' | sed -e 's/%I/"$instance"/' -e 's/%%/%/g' -e 's/\$\$/$/g')
  : >"$tmp/calls"
  (eval "set -- $cmd" && PATH=$tmp/bin:$PATH VK_STUB_LOG=$tmp/calls VK_STUB_FAIL=$fails "$@" 2>/dev/null)
  echo "status $?" >>"$tmp/calls"
  tr '\n' ',' <"$tmp/calls"
}
all7="Kvs501Apk Kvs504App Kvs530Apg Kvs531Apl Kvs521Ubg Kvs510Prv Kvs537Ksg"
calls7=$(for t in $all7; do printf 'W1 %s,' "$t"; done)
while IFS='|' read -r unit instance fails want; do
  got=$(run_unit "$unit" "$instance" "$fails")
  [ "$got" = "$want" ] || fail "$unit.service, instance $instance, failing \"$fails\":" \
    "ran \"$got\", not \"$want\""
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
# Only "no update request" is nothing to do, and only for the request run.
for unit in velmarkon@ velmarkon-tables@ velmarkon-request@; do
  want=
  [ "$unit" = velmarkon-request@ ] && want=123
  got=$(sed -n 's/^SuccessExitStatus=//p' "$units/$unit.service")
  [ "$got" = "$want" ] || fail "$unit.service: SuccessExitStatus=$got, not \"$want\""
done

if ! command -v systemd-analyze >/dev/null 2>&1 || ! systemd-analyze --version >/dev/null 2>&1; then
  [ $failed -eq 0 ] || exit 1
  echo "SKIPPED: systemd-analyze cannot run here (Debian: systemd): the units were not verified"
  exit 77
fi
# Templates are loaded under an instance name (verify's PATH:NAME form);
# Documentation=man:... is looked up among the installed manual pages.
cd "$units" || exit 1
names="velmarkon@W1:Kvs501Apk velmarkon-tables@W1 velmarkon-request@W1"
set --
for name in $names; do
  for kind in service timer; do set -- "$@" "$units/${name%%@*}@.$kind:$name.$kind"; done
done
MANPATH=$root/usr/share/man systemd-analyze verify "$@" >"$tmp/verify.log" 2>&1 ||
  { cat "$tmp/verify.log"; fail "systemd-analyze verify"; }
# --threshold counts in tenths: 40 is an exposure level of 4.0.
for name in $names; do
  systemd-analyze security --offline=yes --threshold=40 "$name.service" >"$tmp/security.log" 2>&1
  rc=$?
  line=$(grep "Overall exposure level" "$tmp/security.log")
  echo "$line"
  level=$(echo "$line" | sed -n 's/.*: \([0-9.]*\) .*/\1/p')
  if [ $rc -ne 0 ] || [ -z "$level" ] || ! awk -v l="$level" 'BEGIN { exit !(l <= 4.0) }'; then
    grep '✗' "$tmp/security.log"
    fail "$name.service: exposure level \"$level\" is above 4.0 (status $rc)"
  fi
done

[ $failed -eq 0 ] || exit 1
echo "schedule checks passed"

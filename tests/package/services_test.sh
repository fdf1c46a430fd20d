#!/usr/bin/env bash
# The service actions in a real package: msiexec installs the main service
# through its setup program and the monitor and web services, starts and
# stops the monitor service and removes all three, in one run.
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" services

bin="$build/bin"
main=KelPkgMain$$ monitor=KelPkgMonitor$$ web=KelPkgWeb$$
service_cmd="\"$(winpath "$bin/kel_service.exe")\" \"$(winpath "$work/service.txt")\""
printf 'stop_delay_ms=200\nlinger_ms=500\n' > "$work/service.txt"
printf 'service=%s|%s\nini=%s\nwrite=State|1\nsleep=700\nwrite=State|3\nsleep=700\nexit=0\n' \
  "$main" "$service_cmd" "$(winpath "$work/Setup.ini")" > "$work/setup.txt"
printf 'service=%s|%s\nexit=0\n' "$web" "$service_cmd" > "$work/register.txt"

build_package Services.wxs -D MainName="$main" -D MonitorName="$monitor" -D WebName="$web" \
  -D Folder="$(winpath "$work")" \
  -D SetupExe="$(winpath "$bin/kel_main_setup.exe")" -D SetupScenario="$(winpath "$work/setup.txt")" \
  -D ServiceExe="$(winpath "$bin/kel_service.exe")" -D ServiceScenario="$(winpath "$work/service.txt")" \
  -D RegisterExe="$(winpath "$bin/kel_web_register.exe")" -D RegisterScenario="$(winpath "$work/register.txt")"

msiexec_log install /i "$(winpath "$msi")"
for action in InstallMain InstallMonitor InstallWeb StartMonitor StopMonitor UninstallMain UninstallMonitor UninstallWeb; do
  grep -qE "(Custom Action|custom action|Action ended.*)$action.*(returned 0|Return value 1)|$action returned 0" <<<"$log_text" \
    || fail "no successful end of $action in the log"
done
# The main installation showed the phases its setup program wrote.
expect "InstallMainService. Preparing"
# The monitor service ran and was stopped by the package (the web service
# shares its scenario but is never started).
record="$(cat "$work/service.txt.record")"
grep -q '^running$' <<<"$record" || fail "the monitor service never ran: $record"
grep -q '^stopped$' <<<"$record" || fail "the monitor service was not stopped: $record"
grep -q '^done$' "$work/setup.txt.record" || fail "the setup program did not finish"
grep -q "^registered $web\$" "$work/register.txt.record" || fail "the web service was not registered"
for name in "$main" "$monitor" "$web"; do
  if "$run" sc query "$name" </dev/null 2>/dev/null | grep -q STATE; then fail "service $name is still installed"; fi
done

msiexec_log remove /x "$(winpath "$msi")"
echo "package test: the three services were installed, one started and stopped, all removed"

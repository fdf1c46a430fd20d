#!/usr/bin/env bash
# The dialog checks in a real package, installed and removed by msiexec.
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" checks
build_package KelTest.wxs

msiexec_log install /i "$(winpath "$msi")" PROXY_PORT=70000
expect "CheckSmtp. Return value 1."
expect "CheckProxy. Return value 1."
# The log's property dump formats values (brackets vanish), so the package
# compares the verdicts in conditions and records what it saw.
expect "Property(S): SMTP_VERDICT_SEEN = yes"
expect "Property(S): PROXY_VERDICT_SEEN = yes"

msiexec_log remove /x "$(winpath "$msi")"
echo "package test: installed and removed, the checks ran"

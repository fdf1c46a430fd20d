#!/usr/bin/env bash
# The README's table of actions is the author's reference: it names every
# export of src/exports.def once, and nothing else, with a kind and both flags.
set -euo pipefail
source_dir="$2"
source "$(dirname "$0")/actions_table.sh"
fail() { echo "author table: $*" >&2; exit 1; }

table="$(actions_table "$source_dir")"
listed="$(awk 'f&&NF{print $1} /^EXPORTS/{f=1}' "$source_dir/src/exports.def" | sort)"
named="$(awk '{print $1}' <<<"$table" | sort)"
[ -n "$listed" ] || fail "exports.def lists nothing"
[ "$named" = "$listed" ] || fail "the README table and exports.def disagree: $(diff <(echo "$listed") <(echo "$named") | grep '^[<>]' | tr '\n' ' ')"
bad="$(awk '$2 !~ /^(immediate|deferred|rollback)$/ || $3 !~ /^(yes|no)$/ || $4 !~ /^(yes|no)$/ {print $1}' <<<"$table")"
[ -z "$bad" ] || fail "rows without a kind or flags: $bad"
bad="$(awk '$2 == "immediate" && $3 == "yes" {print $1}' <<<"$table")"
[ -z "$bad" ] || fail "immediate actions marked no-impersonate: $bad"
echo "author table: $(wc -l <<<"$named") actions, as exports.def lists them"

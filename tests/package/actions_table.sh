# The table of the 42 actions in docs/actions.md (sourced; its rows of seven
# columns), one line per export: "NAME KIND NOIMPERSONATE HIDETARGET
# INPUTS", KIND immediate, deferred or rollback, the two flags yes or no.
actions_table() {
  awk -F'|' 'NF == 9 && /^\| `kel[A-Za-z0-9]*` \|/ {
      name = $2; gsub(/[ `]/, "", name)
      kind = $3; gsub(/ /, "", kind)
      imp = $7; gsub(/ /, "", imp)
      hide = $8; gsub(/ /, "", hide)
      inputs = $4; gsub(/^ +| +$/, "", inputs)
      print name, kind, imp, hide, inputs
    }' "$1/docs/actions.md"
}

# Sourced: debian_archive prints the address of the Debian archive that the
# host's own packages come from: the first enabled entry of its apt sources
# for the suite bookworm itself (not -updates, -security or -backports),
# in the deb822 files of sources.list.d or the one-line sources.list.
debian_archive() {
  local uri=
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # Stanzas are separated by blank lines; comments are skipped; an entry
    # with "Enabled: no" does not count.
    uri=$(awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && suites ~ /(^| )bookworm( |$)/ && tolower(enabled) != "no" && uri != "" && found == "")
          found = uri
        types = suites = enabled = uri = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        key = tolower($1); sub(/:$/, "", key)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (key == "types") types = value
        else if (key == "suites") suites = value
        else if (key == "enabled") enabled = value
        else if (key == "uris") { split(value, parts, /[ \t]+/); uri = parts[1] }
      }
      END { flush(); print found }' "$file")
    [ -z "$uri" ] || break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    # deb [options] URI SUITE COMPONENTS...
    uri=$(awk '$1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == "bookworm") { print $i; exit }
      }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "no enabled entry for the Debian 12 archive (bookworm) in the host's apt sources" >&2; return 1; }
  echo "${uri%/}"
}

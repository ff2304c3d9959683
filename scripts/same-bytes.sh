# Sourced by the cross checks (aarch64-check.sh, windows-check.sh): converts every bundled
# molecule, data fixture and fuzz corpus file (and a varied file from the oracle) with two
# builds, each in a directory of its own, and compares the include file, the console text
# and the exit status byte for byte.
#
#   run_sphergen() { ... }          # BUILD: runs that build's sphergen with the argument
#                                   # "data" in the current directory
#   same_bytes COMPARE_DIR FIRST SECOND
#
# Prints each difference and a summary; returns 1 when the builds differ. Standard error is
# kept in errors.txt but not compared: its reasons are each system's own words.
same_bytes() {
  local compare=$1 first=$2 second=$3
  local inputs=(examples/*.dat tests/e2e/fixtures/*/*.dat fuzz/corpus/conversion/*)
  rm -rf "$compare"
  mkdir -p "$compare"
  if command -v python3 >/dev/null; then
    python3 tests/oracle/make_varied.py >"$compare/VARIED.dat"
    inputs+=("$compare/VARIED.dat")
  fi
  local differ=0 count=0 bytes=0 input name build dir status part
  for input in "${inputs[@]}"; do
    [ -f "$input" ] || continue
    name=$(echo "$input" | tr '/.' '__')
    for build in "$first" "$second"; do
      dir=$compare/$build/$name
      mkdir -p "$dir"
      cp "$input" "$dir/DATA.dat"
      status=0
      (cd "$dir" && run_sphergen "$build" >console.txt 2>errors.txt </dev/null) || status=$?
      echo "$status" >"$dir/status.txt"
    done
    for part in DATA.inc console.txt status.txt; do
      local a=$compare/$first/$name/$part b=$compare/$second/$name/$part
      [ -e "$a" ] || [ -e "$b" ] || continue  # neither build wrote an include file
      if ! cmp -s "$a" "$b"; then
        echo "DIFFERENT: $input ($part)"
        differ=1
      fi
    done
    count=$((count + 1))
    bytes=$((bytes + $(stat -c %s "$compare/$first/$name/DATA.inc" 2>/dev/null || echo 0)))
  done
  if [ "$differ" -ne 0 ]; then
    echo "the $first and $second builds differ"
    return 1
  fi
  echo "$first and $second agree on $count data files ($bytes include-file bytes)"
}

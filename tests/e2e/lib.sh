# Helpers of the end-to-end tests, sourced by each test script. A test builds
# fixture trees (a copy of the program beside project folders, archives and
# option files) under its work folder, runs the program on them under Wine
# with every modal box answered at once (MOX_TEST_MODAL) and the log written
# to a file (-forcelog), and checks what the program logged, printed and
# wrote. Programs run in the harness's locale: code page 932, as on the
# target system, unless MOX_WINE_LOCALE names another (tools/winerun).
#
# A script holds its cases as functions case_<name> and ends with
# run_cases; it is called with: <winerun> <program> <helper folder> <work
# folder> <folder of the sample as built> <the sample packed into an archive>
# <the archive packer> <the capture checker> [case...], and sees them as
# $WINERUN, $PROGRAM, $HELPERS, $WORK, $SAMPLE, $SAMPLE_XP3, $XP3PACK and
# $WAVECHECK. Without case names every case runs; CTest runs each case as a
# test of its own.

set -uo pipefail
WINERUN=$1 PROGRAM=$2 HELPERS=$3 WORK=$4 SAMPLE=$5 SAMPLE_XP3=$6 XP3PACK=$7 WAVECHECK=$8
shift 8
CASES=("$@")
TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
export MOX_TEST_MODAL=${MOX_TEST_MODAL:-ok}
failures=0
# The trees run so far, whose output a failing test shows.
RUN_DIRS=()

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the cases asked for (all of them when none is), then ends with the
# test's exit code.
run_cases() {
  local name
  if [ ${#CASES[@]} -eq 0 ]; then
    mapfile -t CASES < <(declare -F | sed -n 's/^declare -f case_//p')
  fi
  for name in "${CASES[@]}"; do
    declare -F "case_$name" >/dev/null || { fail "no case $name"; continue; }
    "case_$name"
  done
  [ $failures -eq 0 ] && echo "all checks passed" && exit 0
  show_runs
  echo "$failures check(s) failed" >&2
  exit 1
}

# What each program run printed and how it ended, so that a failure seen
# once (a program that never started, say) can be told from the log.
show_runs() {
  local dir dirs=()
  [ ${#RUN_DIRS[@]} -gt 0 ] && mapfile -t dirs < <(printf '%s\n' "${RUN_DIRS[@]}" | sort -u)
  for dir in "${dirs[@]}"; do
    local log=missing
    [ -f "$dir/savedata/plvn.console.log" ] && log=written
    echo "--- $(basename "$dir"): exit code $(cat "$dir/rc.txt" 2>/dev/null), log $log" >&2
    [ -s "$dir/stdout.txt" ] && { echo "stdout:"; iconv -f CP932 -t UTF-8 -c "$dir/stdout.txt" | tail -n 15; } >&2
    [ -s "$dir/stderr.txt" ] && { echo "stderr:"; iconv -f CP932 -t UTF-8 -c "$dir/stderr.txt" | tail -n 15; } >&2
  done
  return 0
}

# A fresh fixture tree: its folder.
tree() {
  local dir=$WORK/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "$dir"
}

# The Windows form of a path.
win() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

# A copy of the program in a folder, as moxwin32.exe, with security switches
# set as a packager sets them (none given: as shipped).
place_program() {
  local dir=$1; shift
  cp "$PROGRAM" "$dir/moxwin32.exe"
  [ $# -gt 0 ] && "$TOOLS/set-security" "$dir/moxwin32.exe" "$@"
  return 0
}

# A project folder whose startup script logs "project: <name>" (and the
# script text given, if any).
project() {
  local dir=$1 name=$2 extra=${3:-}
  mkdir -p "$dir"
  printf 'Debug.message("project: %s");\n%s\n' "$name" "$extra" >"$dir/startup.zel"
}

# Runs the program of a tree with arguments; the working folder is the tree
# unless RUN_IN names another. RUN_AFTER=n ends a program that keeps running
# (its controller shown) after n seconds. RUN_CAPTURE names a file that gets
# what the program plays. Standard output goes to <tree>/stdout.txt, the log
# stays in <tree>/savedata/plvn.console.log.
run() {
  local dir=$1; shift
  local options=()
  [ -n "${RUN_AFTER:-}" ] && options=(--screenshot "$dir/screen.png" --after "$RUN_AFTER")
  [ -n "${RUN_CAPTURE:-}" ] && options+=(--capture "$RUN_CAPTURE")
  rm -rf "$dir/savedata"
  RUN_DIRS+=("$dir")
  (cd "${RUN_IN:-$dir}" && "$WINERUN" "${options[@]}" "$dir/moxwin32.exe" -forcelog "$@" \
    >"$dir/stdout.txt" 2>"$dir/stderr.txt")
  local rc=$?
  echo "$rc" >"$dir/rc.txt"
  return $rc
}

# Runs a program that keeps running (its controller shown) until its log
# holds a line beginning with the text, then ends it: tried with longer waits
# on a loaded machine. With UNTIL_ALSO naming a function, that function must
# also succeed on the folder (what the screen shows, say).
run_until() {
  local dir=$1 line=$2; shift 2
  local wait
  for wait in 4 10 25; do
    RUN_AFTER=$wait run "$dir" "$@"
    log_of "$dir" | grep -F -- "$line" >/dev/null || continue
    [ -z "${UNTIL_ALSO:-}" ] || "$UNTIL_ALSO" "$dir" || continue
    return 0
  done
  return 0
}

# The texts of the log's lines, time stamps cut off, UTF-8.
log_of() {
  local file=$1/savedata/plvn.console.log
  [ -f "$file" ] || return 0
  iconv -f UTF-16LE -t UTF-8 "$file" | tr -d '\r' | sed -e 's/^\xef\xbb\xbf//' \
    -e 's/^[0-9][0-9]:[0-9][0-9]:[0-9][0-9] \(! \)\{0,1\}//'
}

# Checks on a tree's log: a line that equals the text, or none. grep reads
# the whole log (no -q): a grep that stopped at the first match would end
# the log's reader early, and the pipeline would count that as a failure.
expect_line() {
  log_of "$1" | grep -xF -- "$2" >/dev/null || fail "$(basename "$1"): no log line \"$2\""
}
expect_no_line() {
  ! log_of "$1" | grep -xF -- "$2" >/dev/null || fail "$(basename "$1"): log line \"$2\""
}
# A line that begins with the text, or none.
expect_prefix() {
  log_of "$1" | grep "^$(printf '%s' "$2" | sed 's/[][\.*^$/]/\\&/g')" >/dev/null ||
    fail "$(basename "$1"): no log line beginning \"$2\""
}
expect_no_prefix() {
  ! log_of "$1" | grep "^$(printf '%s' "$2" | sed 's/[][\.*^$/]/\\&/g')" >/dev/null ||
    fail "$(basename "$1"): a log line begins \"$2\""
}

# The storage name of a path ("file://./z/..."), as the log shows projects.
storage() {
  local p
  p=$(realpath -m "$1")
  echo "file://./z$p"
}

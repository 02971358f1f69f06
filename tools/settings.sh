# shellcheck shell=bash
# Sourced by the commands that take numbers or programs from their arguments
# or the environment; not a command of its own. A bad value stops the command
# with status 2 and a message naming WHAT, the variable or option it came
# from.
#
#   whole_number WHAT VALUE MIN MAX
# returns when VALUE is a whole number from MIN to MAX (digits only), the
# same rule as the test programs' settings.
whole_number() {
  local what=$1 value=$2 min=$3 max=$4
  # At most 18 digits: a longer number would overflow the shell's arithmetic.
  if [[ ! "$value" =~ ^[0-9]{1,18}$ ]] || ((10#$value < min || 10#$value > max)); then
    echo "$what: \"$value\" is not a whole number from $min to $max" >&2
    exit 2
  fi
}

#   program_path WHAT PATH
# returns when PATH is a file that can be run.
program_path() {
  if [ ! -f "$2" ] || [ ! -x "$2" ]; then
    echo "$1: \"$2\" is not a program" >&2
    exit 2
  fi
}

# TARVELLO_JOBS: the parallel build and test jobs; the number of processors
# when unset or empty. Sets jobs.
jobs_setting() {
  jobs=${TARVELLO_JOBS:-$(nproc)}
  whole_number TARVELLO_JOBS "$jobs" 1 1024
}

# TARVELLO_FUZZ_SECONDS: the short fuzz run's length; 45 when unset or empty.
# Sets fuzz_seconds. The fuzz test's time limit leaves a minute above the
# longest.
fuzz_seconds_setting() {
  fuzz_seconds=${TARVELLO_FUZZ_SECONDS:-45}
  whole_number TARVELLO_FUZZ_SECONDS "$fuzz_seconds" 1 3600
}

# The test programs' own settings, with the limits the programs declare
# (tests/soak/soak_test.cpp, tests/window/harness_processes.cpp and
# flood_test.cpp, tests/headless/differential.cpp), for a command
# that runs them late and would rather refuse a bad one at once.
test_program_settings() {
  local name min max
  while read -r name min max; do
    [ -z "${!name:-}" ] || whole_number "$name" "${!name}" "$min" "$max"
  done <<'LIMITS'
TARVELLO_SOAK_SEED 0 4294967295
TARVELLO_SOAK_TICKS 40000 100000000
TARVELLO_PROCESS_RUNS 1 10000
TARVELLO_FLOOD_SECONDS 1 600
TARVELLO_DIFF_SEED 1 4294967295
LIMITS
}

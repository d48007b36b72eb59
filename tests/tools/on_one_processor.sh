#!/bin/sh
# Runs a command kept to one processor, the first this process may use: a run of
# landscape-render then has no processor to spare for the writer's threads and writes on
# its drawing thread. Without taskset the test is skipped (exit status 77).
#
#   on_one_processor.sh COMMAND [ARGUMENT]...
if ! command -v taskset >/dev/null 2>&1; then
  echo "taskset is not installed: skipped"
  exit 77
fi
# "pid 123's current affinity list: 0-3,8": the first number of the list.
first=$(taskset -pc $$ | sed 's/.*: *//; s/[^0-9].*//')
exec taskset -c "$first" "$@"

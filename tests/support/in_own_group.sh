#!/usr/bin/env bash
# Runs a test in a process group of its own and ends whatever the test leaves in it. At the
# limit the group is sent SIGTERM, so that the test's own clean-up runs, and SIGKILL 15 s later.
# usage: in_own_group.sh SECONDS COMMAND [ARGS...]
limit=$1
shift
timeout --kill-after=15 "$limit" "$@" <&0 &
group=$!  # timeout leads a group of its own
wait "$group"
status=$?
kill -KILL -- "-$group" 2>/dev/null
if [ "$status" = 124 ]; then
  echo "FAIL: the test did not end within $limit s; it was sent SIGTERM"
fi
exit "$status"

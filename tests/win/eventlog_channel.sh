#!/usr/bin/env bash
# An event written by the library reaches Wine's event-log channel, with its
# line feed turned into a space.
set -uo pipefail
bin=$1 runner=$2
out=$(cd "$bin" && ORVISTO_EVENT_CHANNEL=1 WINEDEBUG=err+eventlog,warn+eventlog "$runner" ./ConnectorTest.exe \
        --gtest_filter=EventChannel.* 2>&1)
if grep -q 'channel check second line' <<<"$out"; then
  echo "event seen on the event-log channel"
  exit 0
fi
echo "event not seen; output was:"; echo "$out"
exit 1

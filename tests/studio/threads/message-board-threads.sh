#!/usr/bin/env bash
# Builds the message-board thread program with ThreadSanitizer (apart from the sanitizer flags of the test build)
# and runs it: a reported race or a torn or lost line fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${1:?usage: message-board-threads.sh <folder>}"
mkdir -p "$out"
program="$out/message-board-threads"
g++ -std=c++20 -O1 -g -fsanitize=thread -fno-omit-frame-pointer -I"$root/src" -I/usr/include/imgui \
    "$root/tests/studio/threads/MessageBoardThreads.cpp" "$root/src/studio/windows/MessageBoard.cpp" \
    "$root/src/studio/windows/ViewMessageBoardLogger.cpp" "$root/src/Tulm/Core/Logger.cpp" \
    /usr/lib/x86_64-linux-gnu/libimgui.a -lstb -lfmt -o "$program"
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$program"

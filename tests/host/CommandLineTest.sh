#!/bin/sh
# The command line of smshost: bad arguments give the usage text and exit code 2; the
# one-shot commands work, here against a private data directory, and say why when the
# library refuses or fails (exit code 1).
#   CommandLineTest.sh SMSHOST [EMULATOR]   EMULATOR: the command, split at blanks, that runs
#                                           a program of the Windows build (Wine)
set -u
host=$1
emulator=${2:-}
run_host() {
  # shellcheck disable=SC2086 # the emulator's words are split on purpose
  $emulator "$host" "$@"
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SMS_PLUGIN_DATA_DIR="$dir/" SMS_PLUGIN_SETTINGS="$dir/settings.ini" SMS_PLUGIN_TRACE="$dir/trace.log"
fail=0

# The arguments of a failed run, long texts cut short.
shown() { printf '%s' "$*" | cut -c1-100; }

expect_usage() {
  out=$(run_host "$@" 2>&1)
  rc=$?
  out=$(printf '%s\n' "$out" | tr -d '\r')  # Windows programs end their lines in CRLF
  if [ "$rc" -ne 2 ] || ! printf '%s\n' "$out" | grep -q '^usage: smshost'; then
    echo "FAIL: smshost $(shown "$@") gave $rc:"; printf '%s\n' "$out"; fail=1
  fi
}

# expect CODE PATTERN ARGS...: the exit code and a line of the output.
expect() {
  code=$1; pattern=$2; shift 2
  out=$(run_host "$@" 2>&1)
  rc=$?
  out=$(printf '%s\n' "$out" | tr -d '\r')
  if [ "$rc" -ne "$code" ] || ! printf '%s\n' "$out" | grep -q -- "$pattern"; then
    echo "FAIL: smshost $(shown "$@") gave $rc, wanted $code and '$pattern':"; printf '%s\n' "$out"; fail=1
  fi
}

expect_usage
expect_usage frobnicate
expect_usage demo extra
expect_usage count
expect_usage send hello
expect_usage send --to
expect_usage send --to +4912
expect_usage send --to ';,' hello
expect_usage send --to= hello
expect_usage list
expect_usage list outbox
expect_usage list local sim
expect 0 '^usage: smshost' help

expect 0 '"hello world": 1 part, 11 GSM 7-bit characters' count hello world
expect 0 ': 1 part, 6 UCS2 characters' count 'Köln 你'
expect 0 '^2 part results (1 part x 2 recipients): 2 sent, 0 failed' send --to '+4911,+4922' 'hello from the test'
expect 0 '^1 part result (1 part x 1 recipient): 1 sent, 0 failed' send --to=+4933 two words
expect 0 'sent, message, to +4911;+4922, .*, sent: "hello from the test"' list local
expect 0 'to +4933, .*: "two words"' list local
expect 0 'SIM card (2 of 20 used): 2 messages' list sim
expect 0 'Welcome to your SIM card' list sim
expect 0 'Your data plan renews on Monday' list me
[ -s "$dir/SmsDBConnection" ] || { echo "FAIL: no database in the data directory"; fail=1; }

# The longest text the split takes is 255 parts: of 153 GSM 7-bit characters or of 67 UCS2
# units; one more character is refused. The GSM 7-bit texts are longer than a Windows command
# line may be (32,767 units), so they are tried on Linux only.
if [ -z "$emulator" ]; then
  longest=$(printf '%039015d' 0)
  expect 0 ': 255 parts, 39015 GSM 7-bit characters' count "$longest"
  expect 1 ': too long for one message (more than 255 parts), 39016 GSM 7-bit characters' count "${longest}0"
  expect 1 '^smshost: nothing was sent: the text is too long for one message (more than 255 parts)' \
    send --to 5551 "${longest}0"
fi
longest=$(printf '%017085d' 0 | sed 's/0/你/g')
expect 0 ': 255 parts, 17085 UCS2 characters' count "$longest"
expect 1 ': too long for one message (more than 255 parts), 17086 UCS2 characters' count "${longest}你"
expect 1 '^smshost: nothing was sent: the text is too long for one message (more than 255 parts)' \
  send --to 5551 "${longest}你"

# A data directory that names a file: the local database cannot be opened, said at once.
: >"$dir/a-file"
for command in "list local" "send --to 5551 hello"; do
  start=$(date +%s)
  # shellcheck disable=SC2086
  SMS_PLUGIN_DATA_DIR="$dir/a-file" expect 1 "^smshost: cannot open the local database in $dir/a-file[/\\]\$" $command
  [ $(($(date +%s) - start)) -lt 8 ] || { echo "FAIL: smshost $command took $(($(date +%s) - start)) s"; fail=1; }
done

# The demo keeps to a fresh data directory and settings of its own, whatever the variables say.
mkdir "$dir/user"
SMS_PLUGIN_DATA_DIR="$dir/user/" expect 0 '^smshost demo: OK$' demo
SMS_PLUGIN_DATA_DIR="$dir/user/" expect 0 'event: new message: .* broadcast, broadcast, ' demo
[ -z "$(ls -A "$dir/user")" ] || { echo "FAIL: the demo wrote into SMS_PLUGIN_DATA_DIR:"; ls -A "$dir/user"; fail=1; }

SMS_PLUGIN_LIBRARY="$dir/no-such-library.so" expect 1 '^smshost: .*no-such-library.so' count x
exit $fail

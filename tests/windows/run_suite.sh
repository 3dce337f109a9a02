#!/usr/bin/env bash
# The Windows suite: runs phi.exe under Wine with exact command lines and checks its exact output
# bytes, its standard error and its exit status. One group per call (see the end of this file).
#
#   run_suite.sh --work DIR --phi EXE --launch EXE --dialog-text EXE --fault-probe EXE GROUP
set -uo pipefail

while (($# > 1)); do
    case $1 in
    --work) work=$2 ;;
    --phi) phi=$2 ;;
    --launch) launch=$2 ;;
    --dialog-text) dialog_text=$2 ;;
    --fault-probe) fault_probe=$2 ;;
    *) break ;;
    esac
    shift 2
done
group=${1:?which group}

# Wine's own state lives in the build folder; nothing of the user's is read or changed. The
# .NET and HTML engines are not wanted, so making the prefix does not try to install them.
export WINEPREFIX="$work/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C
unset DISPLAY

scratch=$(mktemp -d "$work/run.XXXXXX")
xvfb_pid=
cleanup() {
    wineserver -k 2>/dev/null
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
    failed=$((failed + 1))
    printf 'FAILED %s: %s\n' "$1" "$2"
    if [[ -s $scratch/wine_messages ]]; then
        echo "Wine said:"
        tail -n 5 "$scratch/wine_messages"
    fi
}

# The Windows path of a file of this machine: Wine maps Z: to the root.
windows_path() {
    local path=$1
    printf 'Z:%s' "${path//\//\\}"
}

# A text as launch.exe takes it: letters and digits stay, %XXXX escapes (UTF-16 code units)
# pass through, every other character becomes its own %00XX.
encode() {
    local text=$1 out= c i
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        if [[ $c == [A-Za-z0-9] ]]; then
            out+=$c
        elif [[ $c == % ]]; then
            out+=${text:i:5}
            i=$((i + 4))
        else
            printf -v c '%%%04X' "'$c"
            out+=$c
        fi
    done
    printf '%s' "$out"
}

# Shows a byte difference readably.
show_bytes() { od -An -c "$1" | head -20; }

# run_with wine|wineconsole PROGRAM COMMAND-LINE [launch.exe options]: runs it with standard
# output in $scratch/out and standard error in $scratch/err (unless the options say otherwise);
# sets $status.
run_with() {
    local runner=$1 program=$2 line=$3
    shift 3
    rm -f "$scratch/out" "$scratch/err"
    : >"$scratch/out"
    : >"$scratch/err"
    local options=("$@")
    [[ " ${options[*]} " == *" --stdout="* ]] ||
        options+=("--stdout=$(encode "$(windows_path "$scratch/out")")")
    [[ " ${options[*]} " == *" --stderr="* ]] ||
        options+=("--stderr=$(encode "$(windows_path "$scratch/err")")")
    "$runner" "$launch" "${options[@]}" "$(windows_path "$program")" "$(encode "$line")" \
        </dev/null >/dev/null 2>"$scratch/wine_messages"
    status=$?
}
run() { run_with wine "$phi" "$@"; }

# expect NAME EXPECTED-STDOUT EXPECTED-STATUS [EXPECTED-STDERR]: the texts in printf %b notation,
# @TAIL standing for the end of a conversion message.
conversion_tail=' when converting from type string to type ulong\r\n'
expect() {
    local name=$1 stdout=${2//@TAIL/$conversion_tail} stderr=${4:-}
    printf '%b' "$stdout" >"$scratch/expected_out"
    expect_file "$name" "$scratch/expected_out" "$3" "$stderr"
}
expect_file() {
    local name=$1 stdout_file=$2 expected_status=$3 stderr=${4:-}
    printf '%b' "$stderr" >"$scratch/expected_err"
    if ! cmp -s "$stdout_file" "$scratch/out"; then
        fail "$name" "standard output differs"
        echo "expected:"
        show_bytes "$stdout_file"
        echo "got:"
        show_bytes "$scratch/out"
    elif ! cmp -s "$scratch/expected_err" "$scratch/err"; then
        fail "$name" "standard error differs"
        echo "expected:"
        show_bytes "$scratch/expected_err"
        echo "got:"
        show_bytes "$scratch/err"
    elif [[ $status != "$expected_status" ]]; then
        fail "$name" "exit status $status, expected $expected_status"
    else
        pass
    fi
}

# Runs every case of a table on standard input: name|command line|standard output, where the
# output is in printf %b notation with @TAIL; lines starting with # are comments.
run_table() {
    local name line stdout
    while IFS='|' read -r name line stdout; do
        [[ -z $name || $name == \#* ]] && continue
        run "$line"
        expect "$name" "$stdout" 0
    done
}

# The phi line of n, ended by CR LF, computed here without the program: counted first, then
# printed as it goes, so that a long line takes linear time.
expected_phi_line() {
    awk -v n="$1" 'function gcd(a, b,  t) { while (b) { t = b; b = a % b; a = t } return a }
        BEGIN { count = 0
                for (k = 1; k <= n; k++) if (gcd(k, n) == 1) count++
                printf "phi: %d   [", count; first = 1
                for (k = 1; k <= n; k++) if (gcd(k, n) == 1) { printf (first ? "%d" : ", %d"), k; first = 0 }
                printf "]\r\n" }'
}

# Wine's desktop keeps the display it started with, so a group that needs one starts it first.
start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" \
        >/dev/null 2>&1 &
    xvfb_pid=$!
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        [[ -s $scratch/display ]] && break
        sleep 0.1
    done
    if [[ ! -s $scratch/display ]]; then
        echo "Xvfb did not start"
        exit 1
    fi
    export DISPLAY=":$(head -n1 "$scratch/display")"
}

# The end-to-end table of the Linux suite, with Windows line ends. Arguments that are not valid
# UTF-8 have no counterpart: a Windows command line is UTF-16, and its conversion always gives
# valid UTF-8. The quoting rules have their own group.
group_table() {
    run_table <<'CASES'
no_arguments|phi|
three_arguments|phi 1 2 3|
four_arguments_are_not_even_converted|phi a b c d|
zero|phi 0|phi: 0   []\r\n
one|phi 1|phi: 1   [1]\r\n
two|phi 2|phi: 1   [1]\r\n
seven|phi 7|phi: 6   [1, 2, 3, 4, 5, 6]\r\n
ten|phi 10|phi: 4   [1, 3, 7, 9]\r\n
twelve|phi 12|phi: 4   [1, 5, 7, 11]\r\n
leading_zeros|phi 0036|phi: 12   [1, 5, 7, 11, 13, 17, 19, 23, 25, 29, 31, 35]\r\n
letters|phi 12abc|Unexpected 'a'@TAIL
sign|phi +5|Unexpected '+'@TAIL
apostrophe|phi '|Unexpected '''@TAIL
overflow|phi 18446744073709551616|Overflow in integral conversion\r\n
three_ten|phi 3 10|1\r\n
ten_three|phi 10 3|1\r\n
twelve_thirty_five|phi 12 35|1\r\n
one_two|phi 1 2|1\r\n
two_one|phi 2 1|1\r\n
one_one|phi 1 1|0\r\n
zero_one|phi 0 1|0\r\n
one_zero|phi 1 0|0\r\n
four_six|phi 4 6|4 and 6 are not coprime\r\n
six_four|phi 6 4|4 and 6 are not coprime\r\n
seven_seven|phi 7 7|7 and 7 are not coprime\r\n
zero_five|phi 0 5|0 and 5 are not coprime\r\n
five_zero|phi 5 0|0 and 5 are not coprime\r\n
zero_zero|phi 0 0|0 and 0 are not coprime\r\n
largest_twice|phi 18446744073709551615 18446744073709551615|18446744073709551615 and 18446744073709551615 are not coprime\r\n
message_shows_values_not_texts|phi 06 4|4 and 6 are not coprime\r\n
near_a_million|phi 999999 1000003|1\r\n
both_invalid_reports_the_first|phi x1 y|Unexpected 'x'@TAIL
second_invalid_reports_the_second|phi 4 6z|Unexpected 'z'@TAIL
CASES

    # Longer than the stream's 16384-byte buffer: every LF of a full buffer still becomes CR LF.
    # The last two are long enough to be scanned on several threads.
    local n
    for n in 100000 65536 4194304 3000017; do
        run "phi $n"
        expected_phi_line "$n" >"$scratch/long"
        expect_file "phi_line_of_$n" "$scratch/long" 0
    done
}

# CommandLineToArgvW's rules, seen through what phi makes of the entries it gets. %XXXX is a
# UTF-16 code unit.
group_command_line() {
    run_table <<'CASES'
blanks_inside_quotes_stay_in_the_argument|phi "3 10"|Unexpected ' '@TAIL
quotes_are_removed|phi "3" "10"|1\r\n
quotes_in_the_middle_of_an_argument|phi 1"0"|phi: 4   [1, 3, 7, 9]\r\n
a_tab_separates_arguments|phi 3%000910|1\r\n
repeated_blanks_separate_once|phi    3     10   |1\r\n
empty_argument|phi ""|Unexpected end of input@TAIL
empty_arguments_make_a_pair|phi "" ""|Unexpected end of input@TAIL
empty_argument_counts_towards_four|phi 1 "" 2|
backslash_quote_is_a_literal_quote|phi 1\"0|Unexpected '"'@TAIL
backslashes_not_before_a_quote_are_literal|phi 1\\2|Unexpected '\\'@TAIL
# 2n backslashes and a quote: n backslashes, and the quote closes; so four entries, no output.
two_backslashes_and_a_quote_close_the_quote|phi "1\\" 2 3|
# 2n+1 backslashes and a quote: n backslashes and a literal quote; the quote stays open.
three_backslashes_and_a_quote_keep_the_quote_open|phi "1\\\" 2 3|Unexpected '\\'@TAIL
program_name_with_blanks|"C:\Program Files\phi\phi.exe" 10|phi: 4   [1, 3, 7, 9]\r\n
fullwidth_digit_is_named_whole|phi %FF15|Unexpected '\xEF\xBC\x95'@TAIL
fullwidth_digit_after_digits|phi 12%FF15|Unexpected '\xEF\xBC\x95'@TAIL
character_beyond_the_bmp_is_named_whole|phi %D835%DFCF|Unexpected '\xF0\x9D\x9F\x8F'@TAIL
# An unpaired surrogate cannot be UTF-8; WideCharToMultiByte makes it U+FFFD.
unpaired_high_surrogate_becomes_u_fffd|phi 1%D800|Unexpected '\xEF\xBF\xBD'@TAIL
unpaired_low_surrogate_becomes_u_fffd|phi %DC00|Unexpected '\xEF\xBF\xBD'@TAIL
high_surrogate_at_the_end|phi 7 5%D800|Unexpected '\xEF\xBF\xBD'@TAIL
CASES
}

# Refused writes. Without a console window the frame's diagnostic would go to a dialog, so the
# cases that need it on standard error run under wineconsole, which gives the program a console
# window (and so needs a display).
group_streams() {
    start_display
    local full closed
    full="--stdout=$(encode 'Z:\dev\full')"
    closed="--stdout=closed-pipe"

    run "phi 10" "$full"
    expect "short_result_on_a_full_device_fails_the_final_flush" "" 1 \
        'Failed to flush stdout: No space left on device\r\n'
    run "phi 10" "$closed"
    expect "short_result_on_a_closed_pipe_fails_the_final_flush" "" 1 \
        'Failed to flush stdout: Broken pipe\r\n'
    run "phi" "$full"
    expect "nothing_written_nothing_fails" "" 0

    # The write of the full buffer fails inside main, the handler's write fails at once, and
    # that second failure escapes: its diagnostic (kind, position of the refused write, the
    # message with its leading blank), then the flush failure.
    local target option text name
    for target in full_device closed_pipe; do
        if [[ $target == full_device ]]; then
            option=$full text='No space left on device'
        else
            option=$closed text='Broken pipe'
        fi
        name="long_result_on_a_${target}_escapes_main"
        run_with wineconsole "$phi" "phi 100000" "$option"
        if [[ $status != 1 ]]; then
            fail "$name" "exit status $status"
        elif [[ -s $scratch/out ]]; then
            fail "$name" "standard output reached the file"
        elif [[ ! $(sed -n 1p "$scratch/err") =~ ^ErrnoException@console/line_writer\.cpp\([1-9][0-9]*\):\ \ \($text\)$'\r'$ ]]; then
            fail "$name" "diagnostic line"
            show_bytes "$scratch/err"
        elif [[ $(tail -n1 "$scratch/err") != "Failed to flush stdout: $text"$'\r' ]]; then
            fail "$name" "flush failure line"
            show_bytes "$scratch/err"
        else
            pass
        fi
    done
}

# One self-contained executable: it imports nothing but DLLs that come with Windows.
group_self_contained() {
    local dll
    for dll in $(x86_64-w64-mingw32-objdump -p "$phi" | sed -n 's/^\tDLL Name: //p'); do
        case ${dll,,} in
        kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | ntdll.dll) pass ;;
        *) fail "imports_only_windows_dlls" "phi.exe needs $dll" ;;
        esac
    done
    ((passed > 0)) || fail "imports_only_windows_dlls" "no imports found"
}

# Memory exhaustion, with the address space of wineconsole and all it starts limited by ulimit.
# Wine itself needs more than 1,700,000 KiB of address space to start a process, so the limit lies
# just above that; the coprime list of a prime near 2^31 then outgrows the rest within seconds.
memory_limit_kib=2000000
limited_wineconsole() { (ulimit -v "$memory_limit_kib" && exec wineconsole "$@"); }

group_memory() {
    start_display
    run "phi 10" # the Wine server and desktop start here, outside the limit
    run_with limited_wineconsole "$phi" "phi 2147483647"
    if grep -q virtual_init "$scratch/wine_messages"; then
        fail "memory_runs_out_while_the_list_grows" "Wine could not start within $memory_limit_kib KiB"
        return
    fi
    expect "memory_runs_out_while_the_list_grows" "" 1 'OutOfMemoryError@(0)\r\n'
}

# GMP counts a power's bits in a long, 32 bits on 64-bit Windows, so its limit there is
# 33554431 limbs: a 26-bit base's largest power below it is computed, the next one is refused
# before any work (past 2^31 bits GMP would size it wrongly). The pair's modulus is prime.
group_power() {
    start_display
    run "phi 67108863 82595483"
    expect "largest_power_below_the_limit_is_computed" '1\r\n' 0
    run_with wineconsole "$phi" "phi 67108863 82595533"
    local refusal='Power too large for the big-integer library: a 26-bit base to the power 82595532 exceeds its limit of 2147483584 bits'
    if [[ $status != 1 ]]; then
        fail "power_past_the_limit_is_refused" "exit status $status"
    elif [[ -s $scratch/out ]]; then
        fail "power_past_the_limit_is_refused" "standard output is not empty"
    elif [[ ! $(cat "$scratch/err") =~ ^Error@numtheory/big_int_gmp\.cpp\([1-9][0-9]*\):\ $refusal$'\r'$ ]]; then
        fail "power_past_the_limit_is_refused" "diagnostic"
        show_bytes "$scratch/err"
    else
        pass
    fi
}

# No console window (plain Wine): an escaping failure is shown in a dialog whose caption is the
# kind name, and nothing of it goes to standard error. The screenshot stays in the build folder.
group_dialog() {
    start_display
    local screenshot="$work/no_console_dialog.png"
    rm -f "$screenshot"
    : >"$scratch/out"
    : >"$scratch/err"
    wine "$launch" "--stdout=$(encode 'Z:\dev\full')" \
        "--stderr=$(encode "$(windows_path "$scratch/err")")" \
        "$(windows_path "$phi")" "$(encode "phi 100000")" </dev/null >/dev/null 2>&1 &
    local program=$!
    wine "$dialog_text" ErrnoException >"$scratch/dialog" 2>/dev/null
    local found=$?
    local id caption
    id=$(timeout 30 xdotool search --sync --limit 1 --name '^ErrnoException$' 2>/dev/null)
    caption=$(xdotool getwindowname "$id" 2>/dev/null)
    import -window root "$screenshot" 2>/dev/null
    xdotool windowfocus --sync "$id" key Return 2>/dev/null
    local tries
    for ((tries = 0; tries < 300; tries++)); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program" 2>/dev/null; then
        fail "dialog_is_dismissed" "phi.exe still runs 30 s after Return was pressed"
        kill "$program"
    fi
    wait "$program"
    status=$?

    if [[ $found != 0 ]]; then
        fail "dialog_appears" "no dialog with the caption ErrnoException"
    else
        pass
    fi
    if [[ $caption == ErrnoException ]]; then
        pass
    else
        fail "dialog_caption_is_the_kind_name" "'$caption'"
    fi
    if [[ $(head -n1 "$scratch/dialog") =~ ^ErrnoException@console/line_writer\.cpp\([1-9][0-9]*\):\ \ \(No\ space\ left\ on\ device\)$ &&
        $(tail -c1 "$scratch/dialog" | od -An -tx1) == " 0a" ]]; then
        pass
    else
        fail "dialog_text_is_the_diagnostic" "$(cat "$scratch/dialog")"
    fi
    if [[ -s $screenshot ]]; then
        pass
    else
        fail "dialog_screenshot" "none taken"
    fi
    # The run goes on once the dialog is dismissed: the flush failure still goes to standard
    # error, the diagnostic does not.
    expect "the_run_ends_after_the_dialog" "" 1 'Failed to flush stdout: No space left on device\r\n'
}

# Processor faults in the real frame reach standard error (the program has a console window)
# as an Error naming the fault, before the text standard output still held; status 1.
group_faults() {
    start_display
    local fault pattern
    while IFS='|' read -r fault pattern; do
        run_with wineconsole "$fault_probe" "fault_probe $fault" --stderr=stdout
        if [[ $status != 1 ]]; then
            fail "$fault" "exit status $status"
            show_bytes "$scratch/out"
        elif [[ ! $(cat "$scratch/out") =~ ^Error@\(0\):\ $pattern$'\r\n'held\ before\ the\ fault$ ]]; then
            fail "$fault" "diagnostic"
            show_bytes "$scratch/out"
        else
            pass
        fi
    done <<'CASES'
access-violation|Access violation at 0x[0-9A-F]{16} writing address 0x0000000000000000
divide-by-zero|Integer division by zero at 0x[0-9A-F]{16}
stack-overflow|Stack overflow at 0x[0-9A-F]{16}
illegal-instruction|Illegal instruction at 0x[0-9A-F]{16}
privileged-instruction|Privileged instruction at 0x[0-9A-F]{16}
breakpoint|Breakpoint trap at 0x[0-9A-F]{16}
CASES
}

case $group in
prefix)
    if [[ -f $WINEPREFIX/system.reg ]]; then
        echo "Wine prefix kept from an earlier run"
    else
        start=$SECONDS
        wineboot --init >/dev/null 2>&1
        wineserver -w
        echo "Wine prefix made in $((SECONDS - start)) s"
    fi
    [[ -f $WINEPREFIX/system.reg ]] && pass || fail prefix "wineboot made no prefix"
    ;;
self_contained | table | command_line | streams | memory | power | dialog | faults) "group_$group" ;;
*)
    echo "unknown group $group"
    exit 2
    ;;
esac

echo "$passed passed, $failed failed"
((failed == 0))

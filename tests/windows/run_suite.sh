#!/usr/bin/env bash
# The Windows suite: runs phi.exe under Wine with exact command lines and checks its exact output
# bytes, its standard error and its exit status. One group per call (see the end of this file).
#
#   run_suite.sh --work DIR --table FILE --phi EXE --launch EXE --dialog-text EXE
#                --fault-probe EXE --faked-memory EXE --block-release-probe EXE
#                --wait-probe EXE GROUP
set -uo pipefail

while (($# > 1)); do
    case $1 in
    --work) work=$2 ;;
    --table) table=$2 ;;
    --phi) phi=$2 ;;
    --launch) launch=$2 ;;
    --dialog-text) dialog_text=$2 ;;
    --fault-probe) fault_probe=$2 ;;
    --faked-memory) faked_memory=$2 ;;
    --block-release-probe) block_release_probe=$2 ;;
    --wait-probe) wait_probe=$2 ;;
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
    # Wait for the server to be gone, so that the next group starts a fresh one.
    wineserver -k 2>/dev/null && wineserver -w 2>/dev/null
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

launch_seconds=240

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
    # Now and then Wine's own start of a process fails before any of the program has run:
    # CreateProcessW gives ERROR_INTERNAL_ERROR (1359). That says nothing about phi.exe, so the
    # launch is tried again, at most twice; a program that cannot start fails every try.
    # A program that hangs fails its case, named, instead of the whole group's time running out.
    local try
    for try in 1 2 3; do
        timeout -k 10 "$launch_seconds" \
            "$runner" "$launch" "${options[@]}" "$(windows_path "$program")" "$(encode "$line")" \
            </dev/null >/dev/null 2>"$scratch/wine_messages"
        status=$?
        if ((status == 124 || status == 137)); then
            echo "note: $program $line did not end within $launch_seconds s"
            break
        fi
        ((status == 125)) && grep -q 'CreateProcessW failed (Windows error 1359)' \
            "$scratch/wine_messages" || break
        echo "note: Wine could not start $program (try $try of 3)"
        : >"$scratch/out"
        : >"$scratch/err"
    done
}
run() { run_with wine "$phi" "$@"; }

# expect NAME EXPECTED-STDOUT EXPECTED-STATUS [EXPECTED-STDERR]: the texts in printf %b notation.
expect() {
    local name=$1 stdout=$2 stderr=${4:-}
    printf '%b' "$stdout" >"$scratch/expected_out"
    expect_file "$name" "$scratch/expected_out" "$3" "$stderr"
}
expect_file() {
    printf '%b' "${4:-}" >"$scratch/expected_err"
    expect_files "$1" "$2" "$scratch/expected_err" "$3"
}
# expect_files NAME EXPECTED-STDOUT-FILE EXPECTED-STDERR-FILE EXPECTED-STATUS
expect_files() {
    local name=$1 stdout_file=$2 stderr_file=$3 expected_status=$4
    if ! cmp -s "$stdout_file" "$scratch/out"; then
        fail "$name" "standard output differs"
        echo "expected:"
        show_bytes "$stdout_file"
        echo "got:"
        show_bytes "$scratch/out"
    elif ! cmp -s "$stderr_file" "$scratch/err"; then
        fail "$name" "standard error differs"
        echo "expected:"
        show_bytes "$stderr_file"
        echo "got:"
        show_bytes "$scratch/err"
    elif [[ $status != "$expected_status" ]]; then
        fail "$name" "exit status $status, expected $expected_status"
    else
        pass
    fi
}

# The end-to-end table (tests/end_to_end_cases.tsv), read here case by case: for_each_case
# CALLBACK calls CALLBACK once for each case, with these set: case_name, case_platforms,
# case_arguments (an array of the decoded arguments), case_setup, case_status, case_stdout_field
# (quoted, or phi_line) and case_stderr (decoded, holes kept).
decode_quoted() { # QUOTED-TEXT VARIABLE: the text's bytes, in printf %b notation inside
    local quoted=$1
    printf -v "$2" '%b' "${quoted:1:${#quoted}-2}"
}
for_each_case() {
    local line rest field fields quoted argument_pattern='^("([^"\\]|\\.)*") ?(.*)$'
    while IFS= read -r line; do
        [[ -z $line || $line == \#* ]] && continue
        fields=()
        rest=$line
        while [[ $rest == *$'\t'* ]]; do
            fields+=("${rest%%$'\t'*}")
            rest=${rest#*$'\t'}
        done
        fields+=("$rest")
        if ((${#fields[@]} != 7)); then
            echo "malformed case: $line"
            exit 2
        fi
        case_name=${fields[0]}
        case_platforms=${fields[1]}
        case_arguments=()
        rest=${fields[2]}
        while [[ $rest =~ $argument_pattern ]]; do
            quoted=${BASH_REMATCH[1]}
            rest=${BASH_REMATCH[3]}
            decode_quoted "$quoted" field
            case_arguments+=("$field")
        done
        case_setup=${fields[3]}
        case_status=${fields[4]}
        case_stdout_field=${fields[5]}
        decode_quoted "${fields[6]}" case_stderr
        "$1"
    done <"$table"
}

# The phi line of n, ended by CR LF: the values coprime to n computed here without the program,
# written with the pieces of the table's phi line of 10, "phi: 4   [1, 3, 7, 9]" and its end;
# counted first, then printed as it goes, so that a long line takes linear time.
phi_line_pieces() {
    if [[ $case_name == ten ]]; then
        local line rest
        decode_quoted "$case_stdout_field" line
        line_head=${line%%4*}
        rest=${line#*4}
        line_open=${rest%%1*}
        rest=${rest#*1}
        line_separator=${rest%%3*}
        line_close=${rest##*9}
        line_close=${line_close//$'\n'/$'\r\n'}
    fi
}
# The pieces are read once, before a loop over the cases (for_each_case sets the case_ names).
line_head= line_open= line_separator= line_close=
expected_phi_line() {
    awk -v n="$1" -v lead="$line_head" -v opening="$line_open" -v separator="$line_separator" \
        -v ending="$line_close" '
        function gcd(a, b,  t) { while (b) { t = b; b = a % b; a = t } return a }
        BEGIN { count = 0
                for (k = 1; k <= n; k++) if (gcd(k, n) == 1) count++
                printf "%s%d%s", lead, count, opening; first = 1
                for (k = 1; k <= n; k++) if (gcd(k, n) == 1) { printf "%s%d", (first ? "" : separator), k; first = 0 }
                printf "%s", ending }'
}

# The command line of the case's arguments, in UTF-16 code units as launch.exe takes them: an
# empty argument or one with blanks is quoted; none of the table's holds a quote or a backslash.
case_command_line() {
    local argument units i
    command_line=phi
    for argument in "${case_arguments[@]}"; do
        if [[ $argument == *[\"\\]* ]]; then
            echo "an argument with a quote or a backslash: $case_name"
            exit 2
        fi
        [[ -z $argument || $argument == *[$' \t']* ]] && argument="\"$argument\""
        command_line+=" $argument"
    done
    units=$(printf '%s' "$command_line" | iconv -f UTF-8 -t UTF-16BE | od -An -v -tx1 | tr -d ' \n')
    command_line=
    for ((i = 0; i < ${#units}; i += 4)); do
        command_line+="%${units:i:4}"
    done
}

# Runs the case (with RUNNER, wine unless given) and checks it with Windows line ends: the
# table's {error} becomes the text Windows gives for the error of the case's output, {line} any
# decimal line number.
run_case() {
    local runner=${1:-wine} options=() error_text= stdout stderr prefix suffix middle
    case $case_setup in
    captured) ;;
    full_device) options=("--stdout=$(encode 'Z:\dev\full')") error_text='No space left on device' ;;
    reader_gone) options=(--stdout=closed-pipe) error_text='Broken pipe' ;;
    *)
        fail "$case_name" "setup $case_setup has no Windows counterpart"
        return
        ;;
    esac
    case_command_line
    run_with "$runner" "$phi" "$command_line" "${options[@]}"
    if [[ $case_stdout_field == phi_line ]]; then
        expected_phi_line "${case_arguments[0]}" >"$scratch/expected_out"
    else
        decode_quoted "$case_stdout_field" stdout
        printf '%s' "${stdout//$'\n'/$'\r\n'}" >"$scratch/expected_out"
    fi
    [[ $case_setup == captured ]] || cp "$scratch/out" "$scratch/expected_out"
    stderr=${case_stderr//'{error}'/$error_text}
    stderr=${stderr//$'\n'/$'\r\n'}
    if [[ $stderr == *'{line}'* ]]; then
        # The line number is the one thing the table cannot know: the actual one stands in.
        prefix=${stderr%%'{line}'*}
        suffix=${stderr#*'{line}'}
        middle=$(<"$scratch/err")
        middle=${middle#"$prefix"}
        middle=${middle%%[!0-9]*}
        [[ $middle =~ ^[1-9][0-9]*$ ]] && stderr=$prefix$middle$suffix
    fi
    printf '%s' "$stderr" >"$scratch/expected_err"
    expect_files "$case_name" "$scratch/expected_out" "$scratch/expected_err" "$case_status"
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

# The cases of the end-to-end table with standard output captured, with Windows line ends.
# Arguments that are not valid UTF-8 have no counterpart: a Windows command line is UTF-16, and
# its conversion always gives valid UTF-8 (those cases are posix in the table). The quoting rules
# have their own group. The phi lines longer than the stream's 16384-byte buffer show that every
# LF of a full buffer still becomes CR LF.
captured_case() { [[ $case_platforms != any || $case_setup != captured ]] || run_case; }
group_table() {
    for_each_case phi_line_pieces
    for_each_case captured_case
    # Long enough to be scanned on several threads (too long to be lines of the table).
    local n
    for n in 4194304 3000017; do
        run "phi $n"
        expected_phi_line "$n" >"$scratch/long"
        expect_file "phi_line_of_$n" "$scratch/long" 0
    done
}

# CommandLineToArgvW's rules, seen through what phi makes of the entries it gets. These cases
# are Windows's own: name|command line|case, where %XXXX in the command line is a UTF-16 code
# unit and the case is the one of the end-to-end table whose standard output this command line
# must give (with CR LF); lines starting with # are comments.
stdout_of_wanted_case() {
    if [[ $case_name == "$wanted_case" ]]; then
        decode_quoted "$case_stdout_field" wanted_stdout
        wanted_found=1
    fi
}
group_command_line() {
    local name line wanted_case wanted_stdout wanted_found
    while IFS='|' read -r name line wanted_case; do
        [[ -z $name || $name == \#* ]] && continue
        wanted_found=
        for_each_case stdout_of_wanted_case
        if [[ -z $wanted_found ]]; then
            fail "$name" "the table has no case $wanted_case"
            continue
        fi
        run "$line"
        printf '%s' "${wanted_stdout//$'\n'/$'\r\n'}" >"$scratch/expected_out"
        expect_file "$name" "$scratch/expected_out" 0
    done <<'CASES'
blanks_inside_quotes_stay_in_the_argument|phi "3 10"|space
quotes_are_removed|phi "3" "10"|three_ten
quotes_in_the_middle_of_an_argument|phi 1"0"|ten
a_tab_separates_arguments|phi 3%000910|three_ten
repeated_blanks_separate_once|phi    3     10   |three_ten
empty_argument|phi ""|empty_argument_counts_as_an_entry
empty_arguments_make_a_pair|phi "" ""|empty_arguments_make_a_pair
empty_argument_counts_towards_four|phi 1 "" 2|three_arguments
backslash_quote_is_a_literal_quote|phi 1\"0|quote_is_named
backslashes_not_before_a_quote_are_literal|phi 1\\2|backslash_is_named
# 2n backslashes and a quote: n backslashes, and the quote closes; so four entries, no output.
two_backslashes_and_a_quote_close_the_quote|phi "1\\" 2 3|four_arguments_are_not_even_converted
# 2n+1 backslashes and a quote: n backslashes and a literal quote; the quote stays open.
three_backslashes_and_a_quote_keep_the_quote_open|phi "1\\\" 2 3|backslash_is_named
program_name_with_blanks|"C:\Program Files\phi\phi.exe" 10|ten
fullwidth_digit_is_named_whole|phi %FF15|fullwidth_digit_named_whole
fullwidth_digit_after_digits|phi 12%FF15|fullwidth_digit_named_whole
character_beyond_the_bmp_is_named_whole|phi %D835%DFCF|character_beyond_the_bmp_named_whole
# An unpaired surrogate cannot be UTF-8; WideCharToMultiByte makes it U+FFFD.
unpaired_high_surrogate_becomes_u_fffd|phi 1%D800|replacement_character_named_whole
unpaired_low_surrogate_becomes_u_fffd|phi %DC00|replacement_character_named_whole
high_surrogate_at_the_end|phi 7 5%D800|replacement_character_named_whole
CASES
}

# Refused writes. Without a console window the frame's diagnostic would go to a dialog, so the
# cases that need it on standard error run under wineconsole, which gives the program a console
# window (and so needs a display).
group_streams() {
    start_display
    for_each_case refused_output_case
}
refused_output_case() {
    [[ $case_platforms == any ]] || return
    case $case_setup in
    full_device | reader_gone)
        # A failure escaping main goes to standard error only with a console window.
        if [[ $case_stderr == *'{line}'* ]]; then
            run_case wineconsole
        else
            run_case
        fi
        ;;
    esac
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

# Memory exhaustion. Wine reserves most of the address space for itself when it starts, and hands
# the process its memory from there, so no address-space limit that lets Wine start refuses the
# list of a prime near 2^31 (256 MiB, a bit per candidate). phi.exe's memory budget does, in a
# build whose machine seems to have 128 MiB of memory plus swap.

# The diagnostic of exhausted memory, as the table's cases of it have it.
memory_text_of_table() {
    if [[ $case_name == memory_runs_out_while_the_coprime_list_grows ]]; then
        memory_text=${case_stderr//$'\n'/'\r\n'}
    fi
}
group_memory() {
    start_display
    run "phi 10" # the Wine server and desktop start here
    PHI_TEST_RAM_AND_SWAP=$((128 << 20)) run_with wineconsole "$faked_memory" "phi 2147483647"
    memory_text=
    for_each_case memory_text_of_table
    expect "memory_runs_out_while_the_list_grows" "" 1 "$memory_text"
    # The big blocks' memory is the system's again once they are freed.
    run_with wine "$block_release_probe" "block_release_probe"
    cat "$scratch/out"
    expect_file "big_blocks_go_back_when_freed" "$scratch/out" 0
}

# Threads that hand a word back and forth, each sleeping until the other has changed it: none
# may sleep through the other's wake (the threaded line's hand-overs are made of such sleeps).
group_threads() {
    run_with wine "$wait_probe" "wait_probe"
    expect "sleeps_see_every_wake" "400000 hand-overs\r\n" 0
}

# From the table, for a full device: the diagnostic of the failure that escapes main (the first
# line a long result leaves on standard error), and the final flush's line, with CR LF.
escaping_diagnostic_of_table() {
    if [[ $case_name == full_device_long_result ]]; then
        diagnostic=${case_stderr%%$'\n'*}
        diagnostic=${diagnostic//'{error}'/No space left on device}
    elif [[ $case_name == full_device_short_result ]]; then
        flush_failure=${case_stderr//'{error}'/No space left on device}
        flush_failure=${flush_failure//$'\n'/'\r\n'}
    fi
}
# matches_with_line EXPECTED ACTUAL: whether they are the same but for the one {line} of EXPECTED,
# which stands for a decimal line number.
matches_with_line() {
    local prefix=${1%%'{line}'*} suffix=${1#*'{line}'} middle
    [[ $1 == *'{line}'* && $2 == "$prefix"* && $2 == *"$suffix" ]] || return 1
    middle=${2#"$prefix"}
    middle=${middle%"$suffix"}
    [[ $middle =~ ^[1-9][0-9]*$ ]]
}

# GMP counts a power's bits in a long, 32 bits on 64-bit Windows, so its limit there is
# 33554431 limbs, and a power's 33554423: a 26-bit base's largest power below it is computed,
# the next one is refused before any work (past 2^31 bits GMP would size it wrongly). The pair's modulus is prime. These
# are the table's cases for Windows alone; the refusal's diagnostic needs a console window.
windows_case() {
    [[ $case_platforms == windows ]] || return
    if [[ $case_stderr == *'{line}'* ]]; then
        run_case wineconsole
    else
        run_case
    fi
}
group_power() {
    start_display
    for_each_case windows_case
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
    local id caption diagnostic flush_failure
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
    diagnostic=
    for_each_case escaping_diagnostic_of_table
    if matches_with_line "$diagnostic" "$(head -n1 "$scratch/dialog")" &&
        [[ $(tail -c1 "$scratch/dialog" | od -An -tx1) == " 0a" ]]; then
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
    expect "the_run_ends_after_the_dialog" "" 1 "$flush_failure"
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
self_contained | table | command_line | streams | memory | power | threads | dialog | faults) "group_$group" ;;
*)
    echo "unknown group $group"
    exit 2
    ;;
esac

echo "$passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# Checks the manual page: it renders cleanly, and its messages and examples are the program's own.
#
# Usage: check_manual_page.sh PAGE PHI POWER_LIMIT_REPORT VERSION SCRATCH_DIR [whole-list]
#
# Every message in DIAGNOSTICS (a .TP tag, placeholders in italics) must be printed by one of
# the runs below on the stream and with the status that its subsection names, and every line
# those runs print must be one of the page's messages. Every command in an EXAMPLES block must
# print exactly the lines shown under it. Every size the page gives is that of a real run; with
# whole-list, that of the longest list (256 MiB) too.
set -euo pipefail

page=$1
phi=$(realpath "$2")
power_limit_report=$(realpath "$3")
version=$4
scratch=$5
whole_list=${6:-}

export LC_ALL=C
failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch"

# --- Rendering ---------------------------------------------------------------------------------

if ! warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || [[ -n $warnings ]]; then
    fail "groff -man -Tutf8 -ww complains: $warnings"
fi
if ! MANWIDTH=80 man -l "$page" >"$scratch/rendered.txt" 2>"$scratch/man_errors.txt" ||
    [[ -s $scratch/man_errors.txt ]]; then
    fail "man -l failed: $(cat "$scratch/man_errors.txt")"
fi
for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' DIAGNOSTICS EXAMPLES NOTES 'SEE ALSO'; do
    grep -qx -- "$section" "$scratch/rendered.txt" || fail "the rendered page has no $section"
done
grep -qE "^\\.TH PHI 1 [0-9]{4}-[0-9]{2}-[0-9]{2} \"phi ${version//./\\.}\" " "$page" ||
    fail "the .TH line does not name phi $version"

# --- Roff text to plain text -------------------------------------------------------------------

# Only the escapes the checked lines use are understood (see check_escapes below). An italic
# run (\fIname\fB or \fR) becomes the placeholder 0x01 name 0x02.
to_plain() {
    local text
    text=$(sed -e 's/\\fI\([^\\]*\)\\f[BRP]/\x01\1\x02/g' -e 's/\\f[BRP]//g' \
        -e "s/\\\\(aq/'/g" -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\%//g' <<<"$1")
    printf '%s' "${text//\\e/\\}"
}

# Fails for any other escape in the file, so that a line is never compared misread.
check_escapes() {
    local line
    while IFS= read -r line; do
        fail "unknown roff escape in: $line"
    done < <(sed -e 's/\\f[IBRP]//g' -e 's/\\(aq//g' -e 's/\\[-&%e]//g' "$1" | grep -F "\\")
}

# What each placeholder of the page stands for, as an extended regular expression.
declare -A placeholder_patterns=(
    [c]='.{1,4}'                 # one character, of one to four UTF-8 bytes
    [i]='[0-9]+' [x]='[0-9]+' [y]='[0-9]+' [b]='[0-9]+' [e]='[0-9]+' [limit]='[0-9]+'
    [line]='[1-9][0-9]*'
    [file]='[a-z_]+(/[a-z_0-9]+)+\.[ch]pp' # a source file, relative to the source root
    [error]='[A-Z][A-Za-z ]*[a-z]'      # the system's text for an error number
)

# Sets `pattern` to the whole-line regular expression of a plain message.
# shellcheck disable=SC2016 # the sed scripts are meant literally
to_pattern() {
    local rest=$1 literal name
    pattern='^'
    while [[ $rest == *$'\x01'* ]]; do
        literal=${rest%%$'\x01'*}
        rest=${rest#*$'\x01'}
        name=${rest%%$'\x02'*}
        rest=${rest#*$'\x02'}
        pattern+=$(sed -e 's/[][\.*^$(){}+?|/]/\\&/g' <<<"$literal")
        if [[ -n ${placeholder_patterns[$name]:-} ]]; then
            pattern+="(${placeholder_patterns[$name]})"
        else
            fail "placeholder '$name' has no pattern in this check: $1"
            pattern+='(.+)'
        fi
    done
    pattern+=$(sed -e 's/[][\.*^$(){}+?|/]/\\&/g' <<<"$rest")'$'
}

# --- The messages of DIAGNOSTICS ---------------------------------------------------------------

# One line per message: stream (out or err), documented status, message source.
awk '
    /^\.SH / { section = $0; sub(/^\.SH +/, "", section); gsub(/"/, "", section); next }
    section != "DIAGNOSTICS" { next }
    /^\.SS / {
        stream = $0 ~ /standard output/ ? "out" : $0 ~ /standard error/ ? "err" : "?"
        status = match($0, /exit status [0-9]+/) ? substr($0, RSTART + 12, RLENGTH - 12) : "?"
        next
    }
    tag { print stream "\t" status "\t" $0; tag = 0; next }
    /^\.TP/ { tag = 1 }
' "$page" >"$scratch/messages.tsv"
check_escapes "$scratch/messages.tsv"

declare -a message_stream message_text message_pattern message_seen
declare -A documented_status
while IFS=$'\t' read -r stream status source; do
    if [[ $stream == "?" || $status == "?" ]]; then
        fail "message outside a subsection naming its stream and exit status: $source"
        continue
    fi
    plain=$(to_plain "$source")
    message_stream+=("$stream")
    shown=${plain//$'\x01'/<}
    message_text+=("${shown//$'\x02'/>}")
    to_pattern "$plain"
    message_pattern+=("$pattern")
    message_seen+=(0)
    documented_status[$stream]=$status
done <"$scratch/messages.tsv"
((${#message_text[@]} > 0)) || fail "no messages found in DIAGNOSTICS"
[[ -n ${documented_status[out]:-} && -n ${documented_status[err]:-} ]] ||
    fail "DIAGNOSTICS lacks the standard output or the standard error subsection"

# Marks every message the line is an instance of; fails when there is none.
match_line() {
    local stream=$1 line=$2 found=0 i
    for i in "${!message_text[@]}"; do
        [[ ${message_stream[i]} == "$stream" ]] || continue
        if grep -Eqx -e "${message_pattern[i]}" <<<"$line"; then
            message_seen[i]=1
            found=1
        fi
    done
    ((found)) || fail "the page does not document this line on std$stream: $line"
}

# --- Runs that produce every message -----------------------------------------------------------

to_full_device() { "$@" >/dev/full; }
# A cap well above what starting the program takes, far below what the list of 4000000000 needs.
memory_capped() { (ulimit -v 100000 && exec "$@"); }

# produce STREAM EXPECTED COMMAND...: the command must print only on STREAM, with the status the
# page gives for that stream; EXPECTED is its exact text, or - where the text names a source line.
produce() {
    local stream=$1 expected=$2 status=0 other line
    shift 2
    "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
    other=$([[ $stream == out ]] && echo err || echo out)
    local what="$*"
    what=${what//$'\n'/\\n}
    if [[ -s $scratch/$other ]]; then
        fail "$what: unexpected std$other: $(cat -v "$scratch/$other")"
    fi
    if [[ $status != "${documented_status[$stream]:-}" ]]; then
        fail "$what: status $status, the page says ${documented_status[$stream]:-nothing}"
    fi
    if [[ $expected != - ]] && [[ $(cat "$scratch/$stream") != "$expected" ]]; then
        fail "$what: printed $(cat -v "$scratch/$stream"), expected $expected"
    fi
    if [[ ! -s $scratch/$stream ]]; then
        fail "$what: printed nothing on std$stream"
    fi
    while IFS= read -r line; do
        match_line "$stream" "$line"
    done <"$scratch/$stream"
}

suffix=' when converting from type string to type ulong'
produce out "Unexpected end of input$suffix" "$phi" ''
produce out "Unexpected 'a'$suffix" "$phi" 12abc
produce out "Unexpected '-'$suffix" "$phi" --help
produce out "Unexpected '''$suffix" "$phi" "'"
produce out "Unexpected ' '$suffix" "$phi" '5 '
produce out $'Unexpected \'\xef\xbc\x95\''"$suffix" "$phi" $'\xef\xbc\x95'
produce out 'Overflow in integral conversion' "$phi" 18446744073709551616
produce out 'Overflow in integral conversion' "$phi" 99999999999999999999x
produce out 'Invalid UTF-8 sequence (at index 0)' "$phi" $'\xffa'
produce out 'Invalid UTF-8 sequence (at index 2)' "$phi" $'12\x80'
produce out 'Invalid UTF-8 sequence (at index 3)' "$phi" $'007\xed\xa0\x80'
produce out 'Attempted to decode past the end of a string (at index 0)' "$phi" $'\xff'
produce out 'Attempted to decode past the end of a string (at index 2)' "$phi" $'12\xe2\x82'
produce out '4 and 6 are not coprime' "$phi" 06 4
produce out '0 and 0 are not coprime' "$phi" 0 0
produce out "Unexpected 'x'$suffix" "$phi" x 0x1
produce err 'Failed to flush stdout: No space left on device' to_full_device "$phi" 10
produce err - to_full_device "$phi" 100000
produce err 'OutOfMemoryError@(0)' memory_capped "$phi" 4000000000
# The exponent is counted, not listed, and the power's size checked before it is formed, so phi
# reaches this one at once; the helper raises it for the library's own limit.
produce err - "$phi" 18446744073709551556 18446744073709551557
produce err - "$power_limit_report"

for i in "${!message_text[@]}"; do
    ((message_seen[i])) || fail "no run prints the documented message: ${message_text[i]}"
done

# --- The examples ------------------------------------------------------------------------------

# The example lines, one block after another, each block ended by a line holding only 0x02.
awk '
    /^\.SH / { section = $0; sub(/^\.SH +/, "", section); next }
    section != "EXAMPLES" { next }
    /^\.EX/ { inside = 1; next }
    /^\.EE/ { inside = 0; print "\002"; next }
    inside { print }
' "$page" >"$scratch/examples.txt"
check_escapes "$scratch/examples.txt"

mkdir -p "$scratch/bin" "$scratch/examples"
ln -s "$phi" "$scratch/bin/phi"
examples=0
command=
expected=
check_example() {
    [[ -n $command ]] || return 0
    examples=$((examples + 1))
    local actual
    actual=$(cd "$scratch/examples" && PATH="$scratch/bin:$PATH" bash -c "$command" 2>&1) || true
    # A diagnostic names the source line that raised it; the page's number may lag behind edits.
    if [[ $(sed -E 's/\.cpp\([0-9]+\)/.cpp(N)/g' <<<"$actual") != \
        "$(sed -E 's/\.cpp\([0-9]+\)/.cpp(N)/g' <<<"$expected")" ]]; then
        fail "example \$ $command"$'\n'"printed:"$'\n'"$actual"$'\n'"the page shows:" \
            $'\n'"$expected"
    fi
    command=
    expected=
}
while IFS= read -r source; do
    if [[ $source == $'\x02' ]]; then
        check_example
    elif [[ $source == '$ '* ]]; then
        check_example
        command=$(to_plain "${source#'$ '}")
    elif [[ -n $command ]]; then
        expected+="${expected:+$'\n'}$(to_plain "$source")"
    else
        fail "example output without a command: $source"
    fi
done <"$scratch/examples.txt"
check_example
((examples > 0)) || fail "no examples found in EXAMPLES"

# --- Figures ----------------------------------------------------------------------------------

# Every size the page gives is checked here against a run of the program, with a margin where
# the figure is approximate. Times would depend on the machine, so the page gives none.
page_text=$(sed -e '/^\.\\"/d' -e 's/^\.[A-Z]* *//' "$page" | tr '\n' ' ' | tr -s ' ')
says() { grep -qF -- "$1" <<<"$page_text" || fail "the page no longer says: $1"; }
if grep -Eio '[0-9.]+ *(milli)?(seconds?|minutes?|hours?|ms)\b' <<<"$page_text"; then
    fail "the page gives a time"
fi

# The line of phi 100000000: its count, the list's bit per number tested (12.5 MB: it runs in
# 16 MiB of address space, not in 12 MiB), and its length.
says 'phi 100000000, for instance, keeps 40000000 numbers in 12.5 MB, a bit for each of its 100000000 numbers tested, and prints a line of 395555573 bytes.'
says 'one bit for each number tested'
"$phi" 100000000 >"$scratch/phi_100000000.txt"
[[ $(head -c 18 "$scratch/phi_100000000.txt") == 'phi: 40000000   [1' ]] ||
    fail "phi 100000000 counts other than 40000000: $(head -c 30 "$scratch/phi_100000000.txt")"
length=$(stat -c %s "$scratch/phi_100000000.txt")
((length == 395555573)) || fail "the line of phi 100000000 has $length bytes"
rm -f "$scratch/phi_100000000.txt"
for limit in 16 12; do
    status=0
    (ulimit -v $((limit << 10)) && exec "$phi" 100000000) >/dev/null 2>&1 || status=$?
    if ((limit == 16 && status != 0)) || ((limit == 12 && status != 1)); then
        fail "phi 100000000 in $limit MiB of address space: status $status"
    fi
done

# The 16384-byte buffer: a line of 16000 bytes to a full device fails only at the flush, one of
# 16516 bytes already while it is written.
says 'Standard output is buffered in blocks of 16384 bytes'
says 'A result line shorter than 16384 bytes sent to a full device'
for n in 9042 9006; do
    length=$("$phi" "$n" | wc -c)
    "$phi" "$n" >/dev/full 2>"$scratch/full_$n.txt" || true
    first=$(head -n 1 "$scratch/full_$n.txt")
    if ((length < 16384)) && [[ $first != 'Failed to flush stdout: No space left on device' ]]; then
        fail "phi $n ($length bytes) to a full device: $first"
    elif ((length > 16384)) && [[ $first != ErrnoException@* ]]; then
        fail "phi $n ($length bytes) to a full device: $first"
    fi
done

# The largest power GMP holds here.
says 'is 137438952896 bits on 64-bit Linux'
report=$("$power_limit_report" 2>&1) || true
grep -qF 'exceeds its limit of 137438952896 bits' <<<"$report" ||
    fail "the power limit is not 137438952896 bits: $report"

# The list of the last candidate, 256 MiB: phi 2147483647 runs within 256 MiB and 8 MiB more of
# address space, not within 250 MiB. Only with the argument whole-list, since its line is 25 GB.
says 'so up to 256 MiB for an'
if [[ $whole_list == whole-list ]]; then
    for limit in $(((256 << 10) + (8 << 10))) $((250 << 10)); do
        status=0
        (ulimit -v "$limit" && exec "$phi" 2147483647) >/dev/null \
            2>"$scratch/whole_list_errors.txt" || status=$?
        if ((limit > (256 << 10) && status != 0)) || ((limit < (256 << 10) && status != 1)); then
            fail "phi 2147483647 in $limit KiB of address space: status $status," \
                "$(cat "$scratch/whole_list_errors.txt")"
        fi
    done
fi

if ((failures > 0)); then
    printf '%d problem(s) with %s\n' "$failures" "$page" >&2
    exit 1
fi
printf 'The page renders cleanly; %d messages and %d examples match the program.\n' \
    "${#message_text[@]}" "$examples"

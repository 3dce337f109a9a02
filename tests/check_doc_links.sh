#!/usr/bin/env bash
# Checks the Markdown links and images of the README and of the pages in docs/: each names a file
# of the project that exists, with no address outside it (the pages must work offline, where
# they are installed), and a #fragment names a heading of the page it points to, made into a
# fragment as GitHub makes it (lower case, punctuation dropped, each blank a hyphen). Text in
# fenced code blocks and in code spans is not read. A page may not hold the same heading twice.
#
# With a build folder, the pages are checked again where cmake --install puts them
# (share/doc/phi below a scratch prefix), so every link must lead to an installed file too.
# With --can-fail, each of a few broken links is put into a copy of the pages in turn, and the
# check must fail on it, naming it.
#
# Usage: check_doc_links.sh SOURCE_DIR [BUILD_DIR SCRATCH_DIR]
#        check_doc_links.sh --can-fail SOURCE_DIR SCRATCH_DIR
set -euo pipefail
export LC_ALL=C

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The headings of a page, one fragment a line.
fragments_of() {
    awk '
        /^ *(```|~~~)/ { fence = !fence; next }
        fence { next }
        /^#+ / {
            text = $0
            sub(/^#+ +/, "", text); sub(/ +#* *$/, "", text)
            text = tolower(text)
            gsub(/[^a-z0-9 _-]/, "", text)
            gsub(/ /, "-", text)
            print text
        }
    ' "$1"
}

# The link targets of a page, "line target" a line: whatever stands in "](...)" outside code.
links_of() {
    awk '
        /^ *(```|~~~)/ { fence = !fence; next }
        fence { next }
        {
            line = $0
            gsub(/`[^`]*`/, "", line)
            while (match(line, /\]\([^)]*\)/)) {
                print FNR, substr(line, RSTART + 2, RLENGTH - 3)
                line = substr(line, RSTART + RLENGTH)
            }
        }
    ' "$1"
}

# check_pages ROOT PAGE...: every link of each page (paths relative to ROOT) resolves below ROOT.
check_pages() {
    local root page target path fragment file line problems=0
    root=$(realpath "$1")
    shift
    for page in "$@"; do
        [[ -f $root/$page ]] || fail "$root/$page is missing"
        local duplicate
        duplicate=$(fragments_of "$root/$page" | sort | uniq -d)
        if [[ -n $duplicate ]]; then
            echo "$root/$page: the heading #$duplicate is there twice" >&2
            problems=$((problems + 1))
        fi
        while read -r line target; do
            local where="$root/$page:$line: ($target)"
            if [[ -z $target || $target == *' '* ]]; then
                echo "$where: not a plain link" >&2
                problems=$((problems + 1))
                continue
            fi
            if [[ $target =~ ^[A-Za-z][A-Za-z0-9+.-]*: || $target == /* ]]; then
                echo "$where: leads out of the project" >&2
                problems=$((problems + 1))
                continue
            fi
            path=${target%%#*}
            fragment=
            [[ $target != *'#'* ]] || fragment=${target#*#}
            if [[ -z $path ]]; then
                file=$root/$page
            else
                file=$(realpath -m "$(dirname "$root/$page")/$path")
            fi
            if [[ $file != "$root"/* ]]; then
                echo "$where: leads out of $root" >&2
                problems=$((problems + 1))
            elif [[ ! -f $file ]]; then
                echo "$where: no such file" >&2
                problems=$((problems + 1))
            elif [[ -n $fragment ]] && ! fragments_of "$file" | grep -qxF -- "$fragment"; then
                echo "$where: no heading #$fragment in ${file#"$root"/}" >&2
                problems=$((problems + 1))
            fi
        done < <(links_of "$root/$page")
    done
    ((problems == 0)) || fail "$problems broken link(s) below $root"
}

# The pages, relative to the source folder.
pages_of() {
    (cd "$1" && printf '%s\n' README.md docs/*.md)
}

if [[ ${1:-} == --can-fail ]]; then
    source=$2
    scratch=$3
    mapfile -t pages < <(pages_of "$source")
    rm -rf "$scratch" && mkdir -p "$scratch"
    cp -R "$source/README.md" "$source/docs" "$scratch/"
    check_pages "$scratch" "${pages[@]}" || fail "the pages' own links fail, before any is broken"
    while IFS='|' read -r page broken cause; do
        rm -rf "$scratch" && mkdir -p "$scratch"
        cp -R "$source/README.md" "$source/docs" "$scratch/"
        printf '\nSee [this](%s).\n' "$broken" >>"$scratch/$page"
        if output=$(check_pages "$scratch" "${pages[@]}" 2>&1); then
            fail "a link to $broken in $page passed"
        fi
        grep -qF -- "($broken): $cause" <<<"$output" ||
            fail "the link to $broken in $page failed, but not as '$cause': $output"
    done <<'END'
README.md|docs/no_such_page.md|no such file
README.md|docs/building.md#no-such-heading|no heading #no-such-heading in docs/building.md
docs/design.md|#no-such-heading|no heading #no-such-heading in docs/design.md
docs/testing.md|../../CMakeLists.txt|leads out of
docs/performance.md|https://example.org/phi|leads out of the project
README.md|/etc/passwd|leads out of the project
END
    echo "Each broken link put into the pages fails the check."
    exit 0
fi

source=$1
mapfile -t pages < <(pages_of "$source")
check_pages "$source" "${pages[@]}"
checked="the source tree"
if (($# >= 3)); then
    build=$2
    scratch=$3
    rm -rf "$scratch" && mkdir -p "$scratch"
    "${CMAKE:-cmake}" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log"
    check_pages "$scratch/prefix/share/doc/phi" "${pages[@]}"
    checked+=" and share/doc/phi of an installation"
fi
echo "Every link of ${pages[*]} resolves in $checked."

#!/usr/bin/env bash
# Installs the build tree into a prefix and under DESTDIR, and checks what lands there: with the
# static program, the licences of what is linked into it. FLINT is LICENCE:DEBIAN_VERSION of
# FLINT's FFT, or none when it is not compiled in.
#
# Usage: check_install.sh SOURCE_DIR BUILD_DIR FLINT SCRATCH_DIR
set -euo pipefail

source=$1
build=$2
flint=$3
scratch=$4
source "$(dirname "$0")/licence_checks.sh"

export LC_ALL=C
rm -rf "$scratch"
mkdir -p "$scratch"

# Every file and folder below the root, one relative path a line, sorted.
tree_of() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | sort); }

expected_below() {
    local prefix=$1 licences=$1/share/doc/phi/licenses
    {
        printf '%s\n' "$prefix/bin" "$prefix/bin/phi" "$prefix/share" "$prefix/share/doc" \
            "$prefix/share/doc/phi" "$prefix/share/doc/phi/LICENSE" \
            "$prefix/share/doc/phi/README.md" "$prefix/share/man" "$prefix/share/man/man1" \
            "$prefix/share/man/man1/phi.1" "$licences" \
            "$prefix/share/doc/phi/docs" "$prefix/share/doc/phi/docs/building.md" \
            "$prefix/share/doc/phi/docs/design.md" "$prefix/share/doc/phi/docs/figures.png" \
            "$prefix/share/doc/phi/docs/performance.md" "$prefix/share/doc/phi/docs/testing.md"
        expected_licence_files linux "${flint%%:*}" | sed "s|^|$licences/|"
    } | sed 's|^/||' | sort
}

# The installed program answers exactly as the built one.
check_program() {
    local phi=$1
    [[ -x $phi ]] || { echo "FAIL: $phi is not executable" >&2; exit 1; }
    "$phi" 10 >"$scratch/phi_10.txt"
    printf 'phi: 4   [1, 3, 7, 9]\n' | cmp - "$scratch/phi_10.txt" ||
        { echo "FAIL: $phi 10 printed: $(cat -A "$scratch/phi_10.txt")" >&2; exit 1; }
}

# Into a prefix, as the README does it.
"${CMAKE:-cmake}" --install "$build" --prefix "$scratch/prefix" >"$scratch/install_prefix.log"
diff -u <(expected_below "") <(tree_of "$scratch/prefix") ||
    { echo "FAIL: cmake --install --prefix installed other files" >&2; exit 1; }
check_program "$scratch/prefix/bin/phi"
MANWIDTH=80 man -l "$scratch/prefix/share/man/man1/phi.1" >"$scratch/page.txt"
grep -Eq '^ +phi +- +list +the +numbers +coprime +to +n' "$scratch/page.txt" ||
    { echo "FAIL: man -l shows no NAME line for phi" >&2; exit 1; }
while read -r installed original; do
    cmp "$source/$original" "$scratch/prefix/$installed" ||
        { echo "FAIL: $installed is not a copy of $original" >&2; exit 1; }
done <<'END'
share/doc/phi/README.md README.md
share/doc/phi/LICENSE LICENSE
share/man/man1/phi.1 man/phi.1
share/doc/phi/docs/building.md docs/building.md
share/doc/phi/docs/design.md docs/design.md
share/doc/phi/docs/figures.png docs/figures.png
share/doc/phi/docs/performance.md docs/performance.md
share/doc/phi/docs/testing.md docs/testing.md
END
check_licence_texts "$scratch/prefix/share/doc/phi/licenses" ||
    { echo "FAIL: the installed licence texts differ" >&2; exit 1; }

# Under DESTDIR, with the prefix a distribution uses.
DESTDIR="$scratch/root" "${CMAKE:-cmake}" --install "$build" --prefix /usr \
    >"$scratch/install_destdir.log"
diff -u <( (echo usr; expected_below /usr) | sort) <(tree_of "$scratch/root") ||
    { echo "FAIL: DESTDIR=... cmake --install --prefix /usr installed other files" >&2; exit 1; }
check_program "$scratch/root/usr/bin/phi"

echo "Both installations hold exactly the program, its page, README.md and docs/, LICENSE and" \
    "the licences."

#!/usr/bin/env bash
# Builds the release archive with cpack, unpacks it into an empty folder and checks that its phi
# runs there on its own: phi 10 from the unpacked folder, with no shared library needed. A
# cross-built phi is run by the emulator given after the five arguments; the Windows zip's
# phi.exe by wine. The archive carries the licences of what is linked into its program, and names
# where each part's source is: FLINT is LICENCE:DEBIAN_VERSION of FLINT's FFT (the version may
# be empty when unknown), or none when it is not compiled in.
#
# Usage: check_release_archive.sh BUILD_DIR SOURCE_DIR ARCHIVE_STEM FLINT SCRATCH_DIR [RUNNER...]
set -euo pipefail

build=$1
source=$2
stem=$3
flint=$4
scratch=$5
shift 5
runner=("$@")
flint_licence=${flint%%:*}
flint_version=${flint#*:}
source "$(dirname "$0")/licence_checks.sh"

export LC_ALL=C
rm -rf "$scratch"
mkdir -p "$scratch/unpacked"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [[ $stem == *-Windows-* ]]; then
    generator=ZIP extension=zip
else
    generator=TGZ extension=tar.gz
fi
"${CPACK:-cpack}" -G "$generator" --config "$build/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
archive=$scratch/out/$stem.$extension
[[ -f $archive ]] || fail "no $stem.$extension; cpack made: $(ls "$scratch/out")"
(cd "$scratch/unpacked" && "${CMAKE:-cmake}" -E tar xf "$archive")
(cd "$scratch/unpacked" && find . -mindepth 1 | sort) >"$scratch/contents.txt"

# The licences, and the source of each part in SOURCES.txt: its Debian source package and
# version, found here the way a reader would, from dpkg and the packages the build used.
if [[ $generator == ZIP ]]; then
    kind=windows licences=$stem/licenses
else
    kind=linux licences=$stem/share/doc/phi/licenses
fi
expected_licence_files "$kind" "$flint_licence" | sed "s|^|./$licences/|" \
    >"$scratch/licence_files.txt"
check_licence_texts "$scratch/unpacked/$licences" || fail "the licence texts differ"
notes=$scratch/unpacked/$licences/SOURCES.txt
# Where the build took GMP's source package or the target's GMP from: a GMP built in the build
# tree (for Windows and riscv64) is the source package's, another target's is the unpacked
# libgmp-dev of its architecture, the build machine's own the installed one.
prerequisites=$(sed -n 's/^PHI_PREREQUISITES_DIR:PATH=//p' "$build/CMakeCache.txt")
architecture=${stem##*-}
if [[ -f $build/gmp/install/lib/libgmp.a ]]; then
    gmp_version=$(sed -n 's/^Version: //p' "$prerequisites"/gmp/gmp_*.dsc)
elif [[ $architecture == "$(uname -m)" ]]; then
    gmp_version=$(dpkg-query -W -f '${source:Version}' libgmp-dev)
else
    gmp_version=$(dpkg-deb -f "$prerequisites/$architecture"/libgmp-dev_*.deb Version)
fi
if [[ $kind == windows ]]; then
    c_heading='MinGW-w64'
    c_source="mingw-w64 $(dpkg-query -W -f '${source:Version}' mingw-w64-x86-64-dev)"
elif [[ $architecture == "$(uname -m)" ]]; then
    c_heading='The GNU C Library'
    c_source="glibc $(dpkg-query -W -f '${source:Version}' libc6-dev)"
else
    c_heading='The GNU C Library'
    c_source=$(dpkg-query -W -f '${Built-Using}' "libc6-dev-$architecture-cross" |
        sed -n 's/.*\(glibc\) (= \([^)]*\)).*/\1 \2/p')
fi
[[ -n $gmp_version && -n $c_source ]] || fail "no Debian versions found for GMP and the C library"
gmp_line="  Source:  gmp $gmp_version from Debian's archive"
licence_note "$notes" 'GNU MP (GMP)' | grep -qxF "$gmp_line" ||
    fail "SOURCES.txt does not name gmp $gmp_version: $(cat "$notes")"
licence_note "$notes" "$c_heading" | grep -q "^  Source:  $c_source from Debian's archive" ||
    fail "SOURCES.txt does not name $c_source: $(cat "$notes")"
licence_note "$notes" "GCC's runtime" |
    grep -q "^  Source:  gcc-[0-9]* [^ ]* from Debian's archive" ||
    fail "SOURCES.txt names no source of GCC's runtime: $(cat "$notes")"
flint_note=$(licence_note "$notes" 'FLINT ')
if [[ $flint_licence == none ]]; then
    [[ -z $flint_note ]] || fail "FLINT is not compiled in, yet SOURCES.txt names it"
else
    grep -q "^  Licence: $flint_licence (" <<<"$flint_note" ||
        fail "SOURCES.txt does not give FLINT's licence as $flint_licence: $flint_note"
    if [[ -n $flint_version ]]; then
        expected="  Source:  flint $flint_version from Debian's archive"
    else
        expected="  Source:  unknown to this build (.*)"
    fi
    grep -qx "$expected" <<<"$flint_note" || fail "SOURCES.txt names another source: $flint_note"
    # Its copyright notices: one holder a line, with the years.
    sed -n '/^  Copyright:$/,$p' <<<"$flint_note" | tail -n +2 >"$scratch/flint_copyright.txt"
    [[ -s $scratch/flint_copyright.txt ]] && ! grep -qv '^  [0-9][-0-9, ]* [^ ]' \
        "$scratch/flint_copyright.txt" || fail "FLINT's copyright lines: $flint_note"
fi

if [[ $generator == ZIP ]]; then
    { printf '%s\n' "./$stem" "./$stem/LICENSE" "./$stem/README.md" "./$stem/licenses" \
        "./$stem/phi.exe" "./$stem/docs" "./$stem/docs/building.md" "./$stem/docs/design.md" \
        "./$stem/docs/figures.png" "./$stem/docs/performance.md" "./$stem/docs/testing.md"
        cat "$scratch/licence_files.txt"; } | sort |
        diff -u - "$scratch/contents.txt" || fail "the archive holds other files"
    for document in README.md LICENSE docs/building.md docs/design.md docs/figures.png \
        docs/performance.md docs/testing.md; do
        cmp "$source/$document" "$scratch/unpacked/$stem/$document" ||
            fail "$document is not a copy of the source's"
    done
    # No library beside the system's own: KERNEL32 and the C runtime.
    "${OBJDUMP:-objdump}" -p "$scratch/unpacked/$stem/phi.exe" | sed -n 's/^\tDLL Name: //p' | sort -f \
        >"$scratch/libraries.txt"
    printf 'KERNEL32.dll\nmsvcrt.dll\n' | diff -u - "$scratch/libraries.txt" ||
        fail "phi.exe needs other libraries"
    (cd "$scratch/unpacked/$stem" && "${runner[@]}" phi.exe 10) >"$scratch/phi_10.txt" 2>/dev/null
    printf 'phi: 4   [1, 3, 7, 9]\r\n' | cmp - "$scratch/phi_10.txt" ||
        fail "the unpacked phi.exe 10 printed: $(cat -A "$scratch/phi_10.txt")"
    echo "$stem.zip: phi.exe, README.md and docs/, LICENSE and the licences; phi.exe 10 is" \
        "right under Wine."
    exit 0
fi

{
    printf '%s\n' "./$stem" "./$stem/bin" "./$stem/bin/phi" "./$stem/share" "./$stem/share/doc" \
        "./$stem/share/doc/phi" "./$stem/share/doc/phi/LICENSE" "./$stem/share/doc/phi/README.md" \
        "./$stem/share/doc/phi/licenses" "./$stem/share/man" "./$stem/share/man/man1" \
        "./$stem/share/man/man1/phi.1" "./$stem/share/doc/phi/docs" \
        "./$stem/share/doc/phi/docs/building.md" "./$stem/share/doc/phi/docs/design.md" \
        "./$stem/share/doc/phi/docs/figures.png" "./$stem/share/doc/phi/docs/performance.md" \
        "./$stem/share/doc/phi/docs/testing.md"
    cat "$scratch/licence_files.txt"
} | sort | diff -u - "$scratch/contents.txt" || fail "the archive holds other files"
while read -r unpacked original; do
    cmp "$source/$original" "$scratch/unpacked/$stem/$unpacked" ||
        fail "$unpacked is not a copy of $original"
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

# Static: no program interpreter (the dynamic loader) and no shared library named.
phi=$scratch/unpacked/$stem/bin/phi
readelf --program-headers --wide "$phi" >"$scratch/program_headers.txt"
grep -q 'LOAD' "$scratch/program_headers.txt" || fail "readelf shows no program headers"
if grep -E 'INTERP|Requesting program interpreter' "$scratch/program_headers.txt"; then
    fail "the archive's phi asks for the dynamic loader"
fi
readelf --dynamic --wide "$phi" >"$scratch/dynamic_section.txt"
if grep NEEDED "$scratch/dynamic_section.txt"; then
    fail "the archive's phi needs shared libraries"
fi

# Run from the unpacked folder with an empty environment, as on any other machine.
(cd "$scratch/unpacked/$stem" && env -i "${runner[@]}" bin/phi 10) >"$scratch/phi_10.txt"
printf 'phi: 4   [1, 3, 7, 9]\n' | cmp - "$scratch/phi_10.txt" ||
    fail "the unpacked phi 10 printed: $(cat -A "$scratch/phi_10.txt")"

echo "$stem.tar.gz: the static phi, its manual page, README.md and docs/, LICENSE and the" \
    "licences; phi 10 is right."

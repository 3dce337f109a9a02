#!/usr/bin/env bash
# Builds the release archive with cpack, unpacks it into an empty folder and checks that its phi
# runs there on its own: phi 10 from the unpacked folder, with no shared library needed. A
# cross-built phi is run by the emulator given after the four arguments; the Windows zip's
# phi.exe by wine.
#
# Usage: check_release_archive.sh BUILD_DIR SOURCE_DIR ARCHIVE_STEM SCRATCH_DIR [RUNNER...]
set -euo pipefail

build=$1
source=$2
stem=$3
scratch=$4
shift 4
runner=("$@")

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

if [[ $generator == ZIP ]]; then
    diff -u - "$scratch/contents.txt" <<END || fail "the archive holds other files"
./$stem
./$stem/LICENSE
./$stem/README.md
./$stem/docs
./$stem/docs/building.md
./$stem/docs/design.md
./$stem/docs/figures.png
./$stem/docs/performance.md
./$stem/docs/testing.md
./$stem/phi.exe
END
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
    echo "$stem.zip: phi.exe, README.md and LICENSE; phi.exe 10 is right under Wine."
    exit 0
fi

diff -u - "$scratch/contents.txt" <<END || fail "the archive holds other files"
./$stem
./$stem/bin
./$stem/bin/phi
./$stem/share
./$stem/share/doc
./$stem/share/doc/phi
./$stem/share/doc/phi/LICENSE
./$stem/share/doc/phi/README.md
./$stem/share/doc/phi/docs
./$stem/share/doc/phi/docs/building.md
./$stem/share/doc/phi/docs/design.md
./$stem/share/doc/phi/docs/figures.png
./$stem/share/doc/phi/docs/performance.md
./$stem/share/doc/phi/docs/testing.md
./$stem/share/man
./$stem/share/man/man1
./$stem/share/man/man1/phi.1
END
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

echo "$stem.tar.gz: the static phi, its manual page, README.md and LICENSE; phi 10 is right."

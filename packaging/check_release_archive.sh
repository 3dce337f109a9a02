#!/usr/bin/env bash
# Builds the release archive with cpack, unpacks it into an empty folder and checks that its phi
# runs there on its own: phi 10 from the unpacked folder, with no shared library needed.
#
# Usage: check_release_archive.sh BUILD_DIR SOURCE_DIR ARCHIVE_STEM SCRATCH_DIR
set -euo pipefail

build=$1
source=$2
stem=$3
scratch=$4

export LC_ALL=C
rm -rf "$scratch"
mkdir -p "$scratch/unpacked"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"${CPACK:-cpack}" -G TGZ --config "$build/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
archive=$scratch/out/$stem.tar.gz
[[ -f $archive ]] || fail "no $stem.tar.gz; cpack made: $(ls "$scratch/out")"

tar -xzf "$archive" -C "$scratch/unpacked"
(cd "$scratch/unpacked" && find . -mindepth 1 | sort) >"$scratch/contents.txt"
diff -u - "$scratch/contents.txt" <<END || fail "the archive holds other files"
./$stem
./$stem/bin
./$stem/bin/phi
./$stem/share
./$stem/share/doc
./$stem/share/doc/phi
./$stem/share/doc/phi/LICENSE
./$stem/share/doc/phi/README.md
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
(cd "$scratch/unpacked/$stem" && env -i bin/phi 10) >"$scratch/phi_10.txt"
printf 'phi: 4   [1, 3, 7, 9]\n' | cmp - "$scratch/phi_10.txt" ||
    fail "the unpacked phi 10 printed: $(cat -A "$scratch/phi_10.txt")"

echo "$stem.tar.gz: the static phi, its manual page, README.md and LICENSE; phi 10 is right."

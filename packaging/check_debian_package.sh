#!/usr/bin/env bash
# Builds the Debian package with cpack, checks its fields and files and runs lintian on it,
# unpacks it and runs phi 10. FLINT is LICENCE:DEBIAN_VERSION of FLINT's FFT compiled into phi
# (the version empty when unknown), or none, and FLINT_SOURCE its unpacked source (or none): the
# copyright file covers its code, and Built-Using names its source package.
#
# Usage: check_debian_package.sh BUILD_DIR VERSION MANUAL_PAGE FLINT FLINT_SOURCE SCRATCH_DIR
set -euo pipefail

build=$1
version=$2
manual_page=$3
flint=$4
flint_source=$5
scratch=$6
flint_licence=${flint%%:*}
flint_version=${flint#*:}

export LC_ALL=C
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
# cpack says so when it finds no dependencies, or cannot compute them.
if grep -i -e warning -e 'no dependencies' "$scratch/cpack.log"; then
    fail "cpack warned"
fi
deb=$scratch/out/phi_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb; cpack made: $(ls "$scratch/out")"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == phi ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), the project is $version"
[[ $(field Architecture) == $(dpkg --print-architecture) ]] ||
    fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) == 'The phi developers <phi@example.org>' ]] ||
    fail "Maintainer: $(field Maintainer)"
[[ $(field Section) == math ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
# A one-line summary and a long description below it.
description=$(field Description)
[[ $(head -n 1 <<<"$description") == "Euler's phi function on the command line" ]] ||
    fail "Description summary: $(head -n 1 <<<"$description")"
(($(wc -l <<<"$description") >= 3)) || fail "no long description: $description"

# Exactly these files, owned by root.
dpkg-deb --contents "$deb" | awk '{ print $2, $6 }' | sort >"$scratch/contents.txt"
diff -u - "$scratch/contents.txt" <<'END' || fail "the package holds other files"
root/root ./usr/
root/root ./usr/bin/
root/root ./usr/bin/phi
root/root ./usr/share/
root/root ./usr/share/doc/
root/root ./usr/share/doc/phi/
root/root ./usr/share/doc/phi/README.md
root/root ./usr/share/doc/phi/changelog.gz
root/root ./usr/share/doc/phi/copyright
root/root ./usr/share/doc/phi/docs/
root/root ./usr/share/doc/phi/docs/building.md
root/root ./usr/share/doc/phi/docs/design.md
root/root ./usr/share/doc/phi/docs/figures.png
root/root ./usr/share/doc/phi/docs/performance.md
root/root ./usr/share/doc/phi/docs/testing.md
root/root ./usr/share/man/
root/root ./usr/share/man/man1/
root/root ./usr/share/man/man1/phi.1.gz
END

dpkg -x "$deb" "$scratch/root"
phi=$scratch/root/usr/bin/phi

# Linked against the system's shared libraries, and every one of them comes from a package that
# Depends names.
needed=$(objdump -p "$phi" | awk '$1 == "NEEDED" { print $2 }')
[[ -n $needed ]] || fail "the packaged phi needs no shared library: it is not linked dynamically"
depends=$(field Depends | sed 's/ *([^)]*)//g; s/, */\n/g' | sort)
multiarch=$(dpkg-architecture -q DEB_HOST_MULTIARCH)
for soname in $needed; do
    # The library of this architecture, not a cross toolchain's copy of the same name.
    owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -n 1 | cut -d: -f1) ||
        fail "no package owns $soname"
    grep -qx -- "$owner" <<<"$depends" || fail "Depends lacks $owner ($soname): $(field Depends)"
done

# The copyright file covers the code inside phi that is not phi's own. GMP, the C library and
# GCC's runtime libraries are not inside it: it needs their shared libraries.
for soname in libgmp.so.10 libstdc++.so.6 libgcc_s.so.1 libc.so.6; do
    grep -qx -- "$soname" <<<"$needed" ||
        fail "phi does not link $soname as a shared library, so its code is in the program" \
            "and the copyright file must cover it"
done
copyright=$scratch/root/usr/share/doc/phi/copyright
# A paragraph of the copyright file: the one whose first line is $1.
paragraph() { awk -v first="$1" 'BEGIN { RS = "" } index($0, first "\n") == 1' "$copyright"; }
program=$(paragraph 'Files: usr/bin/phi')
if [[ $flint_licence == none ]]; then
    [[ -z $program ]] || fail "no FLINT in phi, yet the copyright file has: $program"
    # dpkg-deb prints an empty line for a field the package lacks.
    built_using=$(field Built-Using 2>/dev/null || true)
    [[ -z $built_using ]] || fail "no FLINT in phi, yet Built-Using: $built_using"
else
    grep -qx "License: Expat and $flint_licence" <<<"$program" ||
        fail "the program's paragraph does not give phi's and FLINT's licences: $program"
    # phi's own line and one at least of FLINT's holders, each with years.
    sed -n '/^Copyright:/,/^[A-Z]/p' <<<"$program" | sed '$d' >"$scratch/program_copyright.txt"
    (($(wc -l <"$scratch/program_copyright.txt") >= 2)) &&
        ! sed 1d "$scratch/program_copyright.txt" | grep -qv '^ [0-9][-0-9, ]* [^ ]' ||
        fail "the program's copyright lines: $(cat "$scratch/program_copyright.txt")"
    # FLINT's licence stands in a paragraph of its own, pointing at Debian's copy of the text.
    licence_text=$(paragraph "License: $flint_licence")
    common=$(grep -o '/usr/share/common-licenses/[^ ]*[^ .]' <<<"$licence_text") ||
        fail "FLINT's licence paragraph names no text: $licence_text"
    [[ -f $common && $common == "/usr/share/common-licenses/${flint_licence%+}" ]] ||
        fail "FLINT's licence is $flint_licence, its paragraph points at $common"
    # Built-Using names FLINT's source package with its exact version, the version of the
    # source's own changelog where it comes from Debian.
    if [[ -n $flint_version ]]; then
        [[ $(field Built-Using) == "flint (= $flint_version)" ]] ||
            fail "Built-Using: $(field Built-Using), FLINT's source is $flint_version"
        if [[ -f $flint_source/debian/changelog ]]; then
            source_version=$(dpkg-parsechangelog -l "$flint_source/debian/changelog" -S Version)
            [[ $source_version == "$flint_version" ]] ||
                fail "FLINT's source is $source_version, the build says $flint_version"
        fi
    else
        [[ -z $(field Built-Using) ]] ||
            fail "Built-Using without FLINT's version: $(field Built-Using)"
    fi
fi

# The manual page is the project's own, compressed; the changelog names this version.
zcat "$scratch/root/usr/share/man/man1/phi.1.gz" | cmp - "$manual_page" ||
    fail "phi.1.gz is not the compressed man/phi.1"
zcat "$scratch/root/usr/share/doc/phi/changelog.gz" >"$scratch/changelog"
dpkg-parsechangelog -l "$scratch/changelog" -S Version \
    >"$scratch/changelog_version.txt" || fail "changelog.gz is not a Debian changelog"
[[ $(cat "$scratch/changelog_version.txt") == "$version" ]] ||
    fail "the changelog's version is $(cat "$scratch/changelog_version.txt"), not $version"

"$phi" 10 >"$scratch/phi_10.txt"
printf 'phi: 4   [1, 3, 7, 9]\n' | cmp - "$scratch/phi_10.txt" ||
    fail "the unpacked phi 10 printed: $(cat -A "$scratch/phi_10.txt")"

# Debian's own checker finds nothing to report: no error, no warning, and no override in the
# package. Run as root it says that it would rather not be, and nothing else.
lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian_errors.txt" ||
    fail "lintian failed: $(cat "$scratch/lintian.txt" "$scratch/lintian_errors.txt")"
if (($(id -u) == 0)); then
    sed -i '/^running with root privileges is not recommended!$/d' "$scratch/lintian_errors.txt"
fi
[[ ! -s $scratch/lintian.txt && ! -s $scratch/lintian_errors.txt ]] ||
    fail "lintian reports: $(cat "$scratch/lintian.txt" "$scratch/lintian_errors.txt")"

echo "$(basename "$deb"): phi $version, Depends: $(field Depends), Built-Using:" \
    "$(field Built-Using); lintian has nothing to report and the unpacked phi 10 is right."

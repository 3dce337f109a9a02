#!/usr/bin/env bash
# Builds the Debian package with cpack, checks its fields and files, unpacks it and runs phi 10.
#
# Usage: check_debian_package.sh BUILD_DIR VERSION SCRATCH_DIR
set -euo pipefail

build=$1
version=$2
scratch=$3

export LC_ALL=C
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
deb=$scratch/out/phi_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb; cpack made: $(ls "$scratch/out")"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == phi ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), the project is $version"
[[ $(field Architecture) == $(dpkg --print-architecture) ]] ||
    fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
# Every shared library the binary needs must come from a package in Depends; a static binary
# needs none and depends on nothing.
depends=$(field Depends | sed 's/ *([^)]*)//g; s/, */\n/g' | sort)
needed=$(objdump -p "$build/phi" | awk '$1 == "NEEDED" { print $2 }')
if [[ -z $needed ]]; then
    [[ -z $depends ]] || fail "a static binary with Depends: $(field Depends)"
fi
for soname in $needed; do
    owner=$(dpkg -S "*/$soname" 2>/dev/null | head -n 1 | cut -d: -f1) ||
        fail "no package owns $soname"
    grep -qx -- "$owner" <<<"$depends" || fail "Depends lacks $owner ($soname): $(field Depends)"
done
# A one-line summary and a long description below it.
description=$(field Description)
[[ $(head -n 1 <<<"$description") == "Euler's phi function on the command line" ]] ||
    fail "Description summary: $(head -n 1 <<<"$description")"
(($(wc -l <<<"$description") >= 3)) || fail "no long description: $description"

# Exactly the installed files, owned by root.
dpkg-deb --contents "$deb" | awk '{ print $2, $6 }' | sort >"$scratch/contents.txt"
diff -u - "$scratch/contents.txt" <<'END' || fail "the package holds other files"
root/root ./usr/
root/root ./usr/bin/
root/root ./usr/bin/phi
root/root ./usr/share/
root/root ./usr/share/doc/
root/root ./usr/share/doc/phi/
root/root ./usr/share/doc/phi/LICENSE
root/root ./usr/share/doc/phi/README.md
root/root ./usr/share/man/
root/root ./usr/share/man/man1/
root/root ./usr/share/man/man1/phi.1
END

dpkg -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/phi" 10 >"$scratch/phi_10.txt"
printf 'phi: 4   [1, 3, 7, 9]\n' | cmp - "$scratch/phi_10.txt" ||
    fail "the unpacked phi 10 printed: $(cat -A "$scratch/phi_10.txt")"

echo "$(basename "$deb"): phi $version, Depends: $(field Depends); the unpacked phi 10 is right."

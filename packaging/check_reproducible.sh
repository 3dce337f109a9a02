#!/usr/bin/env bash
# Packages the build tree twice, the Debian package and the release archive, in two folders, a
# second apart, and checks that both times give the same
# bytes, with every file dated as the commit (or, without git history, as the changelog's entry)
# and, in the archive, sorted and owned by 0/0. Then once more with a SOURCE_DATE_EPOCH of the
# caller's, which the packages' dates follow instead.
#
# Usage: check_reproducible.sh BUILD_DIR SOURCE_DIR VERSION SCRATCH_DIR
set -euo pipefail

build=$1
source=$2
version=$3
scratch=$4

export LC_ALL=C TZ=UTC0
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    expected=$SOURCE_DATE_EPOCH
elif git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
    expected=$(git -C "$source" log -1 --format=%ct)
else
    expected=$(date +%s --date="$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog.in")")
fi

# package FOLDER [VARIABLE=VALUE...]: the .deb and the .tar.gz, made by cpack into FOLDER.
package() {
    local out=$1
    shift
    mkdir -p "$(dirname "$out")"
    env "$@" "${CPACK:-cpack}" -G 'DEB;TGZ' --config "$build/CPackConfig.cmake" -B "$out" \
        >"$out.log" 2>&1 || fail "cpack failed: $(cat "$out.log")"
}
# cpack gives the .deb's members (debian-binary, control.tar.gz, data.tar.gz) the modes of the
# umask, so the packages are the same under Debian's usual 022 only, which every run takes.
umask 022
package "$scratch/first" -u SOURCE_DATE_EPOCH
sleep 1
package "$scratch/second/elsewhere" -u SOURCE_DATE_EPOCH
package "$scratch/caller" SOURCE_DATE_EPOCH=1000000000

deb=phi_${version}_$(dpkg --print-architecture).deb
archive=$(cd "$scratch/first" && ls phi-"$version"-*.tar.gz)
for name in "$deb" "$archive"; do
    cmp "$scratch/first/$name" "$scratch/second/elsewhere/$name" ||
        fail "two packagings of one build made different $name"
done

# dates DATE FOLDER: every date in FOLDER's packages is DATE, to the second.
dates() {
    local date=$1 folder=$2 want
    want=$(date --date=@"$date" '+%F %T')
    tar --list --verbose --full-time --numeric-owner --gzip --file="$folder/$archive" |
        awk -v want="$want" '$4 " " $5 != want { bad = 1; print } END { exit bad }' ||
        fail "$archive holds files not dated $date"
    dpkg-deb --fsys-tarfile "$folder/$deb" | tar --list --verbose --full-time |
        awk -v want="$want" '$4 " " $5 != want { bad = 1; print } END { exit bad }' ||
        fail "$deb holds files not dated $date"
    want=$(date --date=@"$date" '+%b %-d %H:%M %Y')
    ar tv "$folder/$deb" |
        awk -v want="$want" '$4 " " $5 " " $6 " " $7 != want { bad = 1; print }
            END { exit bad }' ||
        fail "the members of $deb are not dated $date"
    # gzip's header holds no date of its own.
    [[ $(od -An -tx1 -j4 -N4 "$folder/$archive" | tr -d ' ') == 00000000 ]] ||
        fail "$archive's gzip header holds a date"
}
dates "$expected" "$scratch/first"
dates 1000000000 "$scratch/caller"
cmp -s "$scratch/first/$archive" "$scratch/caller/$archive" &&
    fail "the caller's SOURCE_DATE_EPOCH left $archive as it was"

# The archive's entries in the order of their names, owned by 0/0, none writable but by the owner.
tar --list --verbose --numeric-owner --gzip --file="$scratch/second/elsewhere/$archive" \
    >"$scratch/listing.txt"
awk '{ print $6 }' "$scratch/listing.txt" | sort -c || fail "$archive is not sorted by name"
awk '$2 != "0/0" || $1 ~ /^.....w|^........w/' "$scratch/listing.txt" >"$scratch/odd.txt"
[[ ! -s $scratch/odd.txt ]] || fail "$archive has other owners or modes: $(cat "$scratch/odd.txt")"

echo "$deb and $archive: the same bytes from two packagings, dated $expected; a caller's" \
    "date is followed."

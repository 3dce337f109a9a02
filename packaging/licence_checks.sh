# Sourced by the install and release-archive checks: the licences folder that a static phi's
# installation carries, and its texts compared with the build machine's originals.

# The names in the folder, sorted: for KIND linux or windows, with FLINT's licence (LGPL-2.1+,
# LGPL-3+, or none when FLINT's FFT is not compiled in).
expected_licence_files() {
    local kind=$1 flint=$2
    {
        printf '%s\n' SOURCES.txt GMP-copyright.txt GPL-2.txt GPL-3.txt LGPL-3.txt \
            GCC-exception-3.1.txt
        if [[ $kind == windows ]]; then
            echo mingw-w64-copyright.txt
        else
            printf '%s\n' glibc-copyright.txt LGPL-2.1.txt
        fi
        case $flint in
        LGPL-2.1+) echo LGPL-2.1.txt ;;
        LGPL-3+) ;;
        none) ;;
        *)
            echo "FAIL: no licence text known for FLINT's $flint" >&2
            return 1
            ;;
        esac
    } | LC_ALL=C sort -u
}

# Every text in DIR but SOURCES.txt is a verbatim copy of an installed one, or for the runtime
# exception a verbatim stretch of GCC's copyright file.
check_licence_texts() {
    local dir=$1 name original
    for name in $(cd "$dir" && ls); do
        case $name in
        SOURCES.txt) continue ;;
        GMP-copyright.txt) original=/usr/share/doc/libgmp10/copyright ;;
        glibc-copyright.txt) original=/usr/share/doc/libc6/copyright ;;
        mingw-w64-copyright.txt) original=/usr/share/doc/mingw-w64-x86-64-dev/copyright ;;
        GCC-exception-3.1.txt)
            local gcc_copyright
            gcc_copyright=$(ls /usr/share/doc/gcc-*-base/copyright | head -n 1)
            sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/requirements of the license of GCC\.$/p' \
                "$gcc_copyright" | cmp - "$dir/$name" ||
                { echo "FAIL: $name is not the exception's text in $gcc_copyright" >&2; return 1; }
            grep -qx 'Version 3.1, 31 March 2009' "$dir/$name" ||
                { echo "FAIL: $name is not version 3.1 of the exception" >&2; return 1; }
            continue
            ;;
        *.txt) original=/usr/share/common-licenses/${name%.txt} ;;
        *)
            echo "FAIL: $name is no licence text this check knows" >&2
            return 1
            ;;
        esac
        cmp "$original" "$dir/$name" ||
            { echo "FAIL: $name is not a copy of $original" >&2; return 1; }
    done
}

# The block of SOURCES.txt in FILE that begins with HEADING: its lines up to the next empty one.
licence_note() {
    awk -v heading="$2" 'index($0, heading) == 1 { found = 1 } found && $0 == "" { exit }
                         found { print }' "$1"
}

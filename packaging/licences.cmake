# The licences of the code that phi's program holds besides its own, for the release archives and
# the Debian package. Each part is what the linker copies into the program: FLINT's FFT files
# (PHI_FLINT_* from cmake/flint_fft.cmake) wherever they are compiled in, and in a static program
# GMP, the C library (glibc, or MinGW-w64's runtime for Windows) and GCC's runtime libraries. The
# texts are copies of the build machine's (base-files' /usr/share/common-licenses, the packages'
# copyright files), so the build needs nothing beyond what is installed.
#
# Defines:
#   phi_licence_files       the files of the archives' licences folder (SOURCES.txt among them)
#   phi_flint_copyright     FLINT's copyright lines, one holder a line
#   phi_flint_licence_file  the file in /usr/share/common-licenses of FLINT's licence

set(licence_dir "${CMAKE_CURRENT_BINARY_DIR}/licenses")
file(REMOVE_RECURSE "${licence_dir}")
file(MAKE_DIRECTORY "${licence_dir}")
set(common_licences /usr/share/common-licenses)
set(phi_licence_files "")

# Copies a text into the licences folder under the name given.
function(phi_licence_text source name)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "The licence text ${source} is missing (base-files and the packages' "
            "copyright files provide them).")
    endif()
    configure_file("${source}" "${licence_dir}/${name}" COPYONLY)
    set(files ${phi_licence_files} "${licence_dir}/${name}")
    list(REMOVE_DUPLICATES files)
    set(phi_licence_files ${files} PARENT_SCOPE)
endfunction()

# The installed Debian package that holds a file, in `package`, and where its code comes from, in
# `source`: "<source package> <version> from Debian's archive", or, when the package was built
# from another's code (its Built-Using names one matching upstream_regex, as the cross toolchains'
# libraries are), that one, with the package it sits in. Both empty when dpkg knows the file not.
function(phi_debian_origin file upstream_regex package source)
    set(${package} "" PARENT_SCOPE)
    set(${source} "" PARENT_SCOPE)
    file(REAL_PATH "${file}" path)
    execute_process(COMMAND dpkg-query --search "${path}" OUTPUT_VARIABLE owners
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT owners MATCHES "^([^:, \n]+)(:[a-z0-9]+)?: ")
        return()
    endif()
    set(owner "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    set(owner_name "${CMAKE_MATCH_1}")
    execute_process(
        COMMAND dpkg-query --show
                "--showformat=\${source:Package} \${source:Version}\n\${Built-Using}" "${owner}"
        OUTPUT_VARIABLE fields RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT fields MATCHES "^([^ \n]+) ([^ \n]+)\n([^\n]*)")
        return()
    endif()
    set(origin "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    set(built_using "${CMAKE_MATCH_3}")
    if(upstream_regex AND built_using MATCHES "(^|, )(${upstream_regex}) \\(= ([^)]+)\\)")
        string(CONCAT origin "${CMAKE_MATCH_2} ${CMAKE_MATCH_3} from Debian's archive, built "
               "into its package ${owner_name} (source package ${origin})")
    else()
        set(origin "${origin} from Debian's archive")
    endif()
    set(${package} "${owner_name}" PARENT_SCOPE)
    set(${source} "${origin}" PARENT_SCOPE)
endfunction()

# A file the compiler links, as the compiler finds it.
function(phi_toolchain_file name out)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Where a part's source is not known, configure says so instead of naming a guess.
function(phi_unknown_origin part what out)
    message(WARNING "The Debian source package of ${part} is unknown: ${what}. The licence notes "
        "say so.")
    set(${out} "unknown to this build (${what})" PARENT_SCOPE)
endfunction()

set(static_parts OFF)
if(PHI_STATIC_BINARY OR WIN32)
    set(static_parts ON)
endif()
if(WIN32)
    set(notes_platform "Windows ${CMAKE_SYSTEM_PROCESSOR}")
    set(program_path "phi.exe")
elseif(PHI_DEBIAN_ARCH)
    set(notes_platform "Linux ${PHI_DEBIAN_ARCH}")
    set(program_path "bin/phi")
else()
    set(notes_platform "Linux ${CMAKE_SYSTEM_PROCESSOR}")
    set(program_path "bin/phi")
endif()
set(notes "")

# FLINT: its copyright lines gathered from the headers of the files compiled in, every holder once
# with all the years, and its licence by the name cmake/flint_fft.cmake gives.
set(phi_flint_copyright "")
set(phi_flint_licence_file "")
if(PHI_FLINT_FFT)
    foreach(variable PHI_FLINT_VERSION PHI_FLINT_LICENSE PHI_FLINT_SOURCE_DIR)
        if(NOT ${variable})
            message(FATAL_ERROR "FLINT's FFT is compiled in, but ${variable} is not set.")
        endif()
    endforeach()
    if(PHI_FLINT_LICENSE STREQUAL "LGPL-2.1+")
        set(phi_flint_licence_file LGPL-2.1)
        set(flint_texts "LGPL-2.1.txt")
    elseif(PHI_FLINT_LICENSE STREQUAL "LGPL-3+")
        set(phi_flint_licence_file LGPL-3)
        set(flint_texts "LGPL-3.txt, GPL-3.txt")
        phi_licence_text(${common_licences}/GPL-3 GPL-3.txt)
    else()
        message(FATAL_ERROR "FLINT's licence '${PHI_FLINT_LICENSE}' has no text here.")
    endif()
    phi_licence_text(${common_licences}/${phi_flint_licence_file} ${phi_flint_licence_file}.txt)

    get_target_property(flint_files phi_flint_fft SOURCES)
    set(flint_parts "the files of its fft folder")
    if(TARGET phi_flint_fft_small)
        # FLINT's files of the small-prime FFT, not the program's own glue beside them.
        get_target_property(small_files phi_flint_fft_small SOURCES)
        list(FILTER small_files EXCLUDE REGEX "^\\$<|/numtheory/power/")
        list(APPEND flint_files ${small_files})
        set(flint_parts "the files of its fft and fft_small folders")
    endif()
    set(holders "")
    foreach(source IN LISTS flint_files)
        file(READ "${source}" text LIMIT 2000)
        # A holder's name may run onto the next line ("Free Software Foundation,\nInc.").
        string(REGEX REPLACE ",[ \t]*\n[ \t]*Inc\\." ", Inc." text "${text}")
        string(REGEX MATCHALL "Copyright( \\([Cc]\\))? [0-9][0-9, -]*[^\n]*" lines "${text}")
        foreach(line IN LISTS lines)
            string(REGEX MATCH "Copyright( \\([Cc]\\))? ([0-9][0-9, -]*[0-9]),? +(.*)" _ "${line}")
            set(years "${CMAKE_MATCH_2}")
            string(REGEX REPLACE "[ ,]+$" "" holder "${CMAKE_MATCH_3}")
            string(MAKE_C_IDENTIFIER "${holder}" key)
            list(APPEND holders "${holder}")
            string(REGEX REPLACE "[ ,]+" ";" years "${years}")
            foreach(span IN LISTS years)
                if(span MATCHES "^([0-9]+)-([0-9]+)$")
                    foreach(year RANGE ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
                        list(APPEND years_${key} ${year})
                    endforeach()
                elseif(span MATCHES "^[0-9]+$")
                    list(APPEND years_${key} ${span})
                endif()
            endforeach()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES holders)
    list(SORT holders)
    if(NOT holders)
        message(FATAL_ERROR "No copyright line found in FLINT's files compiled in (the sources of "
            "phi_flint_fft); their notices must go with the program.")
    endif()
    # Years as spans: 2008, 2009, 2010, 2015 -> 2008-2010, 2015.
    foreach(holder IN LISTS holders)
        string(MAKE_C_IDENTIFIER "${holder}" key)
        list(REMOVE_DUPLICATES years_${key})
        list(SORT years_${key} COMPARE NATURAL)
        set(spans "")
        set(first "")
        foreach(year IN LISTS years_${key} ITEMS END)
            if(first AND NOT year STREQUAL "END")
                math(EXPR next "${last} + 1")
                if(year EQUAL next)
                    set(last ${year})
                    continue()
                endif()
            endif()
            if(first AND first EQUAL last)
                list(APPEND spans ${first})
            elseif(first)
                list(APPEND spans ${first}-${last})
            endif()
            set(first ${year})
            set(last ${year})
        endforeach()
        list(JOIN spans ", " spans)
        list(APPEND phi_flint_copyright "${spans} ${holder}")
    endforeach()

    if(PHI_FLINT_DEBIAN_VERSION)
        set(flint_origin "flint ${PHI_FLINT_DEBIAN_VERSION} from Debian's archive")
    else()
        phi_unknown_origin(FLINT "cmake/flint_fft.cmake gives no Debian version of its source"
                           flint_origin)
    endif()
    list(JOIN phi_flint_copyright "\n  " flint_lines)
    string(APPEND notes
        "FLINT ${PHI_FLINT_VERSION}: its FFT multiplication, ${flint_parts} and the few "
        "helpers\nthey call\n"
        "  Licence: ${PHI_FLINT_LICENSE} (${flint_texts})\n"
        "  Source:  ${flint_origin}\n"
        "  Copyright:\n  ${flint_lines}\n\n")
endif()

set(windows_gmp_origin "")
if(static_parts)
    # GMP: LGPL-3+ or GPL-2+; LGPL-3 is a set of permissions on top of GPL-3, so both go along.
    phi_licence_text(${common_licences}/LGPL-3 LGPL-3.txt)
    phi_licence_text(${common_licences}/GPL-3 GPL-3.txt)
    phi_licence_text(${common_licences}/GPL-2 GPL-2.txt)
    phi_licence_text(/usr/share/doc/libgmp10/copyright GMP-copyright.txt)
    if(PHI_GMP_DEBIAN_VERSION)
        # Built for Windows or riscv64 from the source package whose description
        # cmake/gmp_from_source.cmake read.
        set(gmp_origin "gmp ${PHI_GMP_DEBIAN_VERSION} from Debian's archive")
    elseif(PHI_DEBIAN_ARCH)
        # The target's libgmp-dev is unpacked, not installed (debian_target_libraries.cmake).
        execute_process(
            COMMAND dpkg-deb --show "--showformat=\${source:Package} \${source:Version}"
                    "${PHI_TARGET_GMP_DEB}"
            OUTPUT_VARIABLE gmp_fields RESULT_VARIABLE status ERROR_QUIET)
        set(gmp_origin "")
        if(status EQUAL 0 AND gmp_fields MATCHES "^[^ ]+ [^ ]+$")
            set(gmp_origin "${gmp_fields} from Debian's archive")
        else()
            phi_unknown_origin(GMP "dpkg-deb cannot read ${PHI_TARGET_GMP_DEB}" gmp_origin)
        endif()
    else()
        phi_debian_origin("${GMP_STATIC_LIBRARY}" "" gmp_package gmp_origin)
        if(NOT gmp_origin)
            phi_unknown_origin(GMP "dpkg knows no package holding ${GMP_STATIC_LIBRARY}"
                               gmp_origin)
        endif()
    endif()
    string(APPEND notes
        "GNU MP (GMP), the big integers\n"
        "  Licence: LGPL-3+ or GPL-2+ (LGPL-3.txt with GPL-3.txt, or GPL-2.txt; Debian's "
        "copyright\n           file of GMP: GMP-copyright.txt)\n"
        "  Source:  ${gmp_origin}\n\n")

    # The C library: glibc on Linux, MinGW-w64's runtime and winpthreads for Windows.
    if(WIN32)
        phi_toolchain_file(libmsvcrt.a c_library)
        phi_debian_origin("${c_library}" "" c_package c_origin)
        if(NOT c_origin)
            phi_unknown_origin(MinGW-w64 "dpkg knows no package holding ${c_library}" c_origin)
            set(c_package mingw-w64-x86-64-dev)
        endif()
        phi_licence_text(/usr/share/doc/${c_package}/copyright mingw-w64-copyright.txt)
        string(APPEND notes
            "MinGW-w64's runtime (its C runtime start-up and library, and winpthreads)\n"
            "  Licence: ZPL-2.1, the Expat licence and others, file by file "
            "(mingw-w64-copyright.txt,\n           Debian's copyright file of MinGW-w64)\n"
            "  Source:  ${c_origin}\n\n")
    else()
        phi_toolchain_file(libc.a c_library)
        phi_debian_origin("${c_library}" "glibc" c_package c_origin)
        if(NOT c_origin)
            phi_unknown_origin(glibc "dpkg knows no package holding ${c_library}" c_origin)
        endif()
        phi_licence_text(${common_licences}/LGPL-2.1 LGPL-2.1.txt)
        phi_licence_text(/usr/share/doc/libc6/copyright glibc-copyright.txt)
        string(APPEND notes
            "The GNU C Library (glibc)\n"
            "  Licence: LGPL-2.1+ (LGPL-2.1.txt; Debian's copyright file of glibc, with the "
            "licences of\n           its few other parts: glibc-copyright.txt)\n"
            "  Source:  ${c_origin}\n\n")
    endif()

    # GCC's runtime: libstdc++, libgcc, libgcc_eh and, where linked, libatomic, under GPL-3 with
    # the runtime exception, whose text is in the copyright file of the package that holds
    # libstdc++.
    phi_toolchain_file(libstdc++.a runtime_library)
    phi_debian_origin("${runtime_library}" "gcc-[0-9]+" runtime_package runtime_origin)
    set(runtime_copyright /usr/share/doc/${runtime_package}/copyright)
    if(NOT runtime_origin)
        phi_unknown_origin("GCC's runtime" "dpkg knows no package holding ${runtime_library}"
                           runtime_origin)
        set(runtime_copyright /usr/share/doc/gcc-12-base/copyright)
    endif()
    set(exception_head "GCC RUNTIME LIBRARY EXCEPTION\n")
    set(exception_tail "requirements of the license of GCC.\n")
    if(EXISTS "${runtime_copyright}")
        file(READ "${runtime_copyright}" text)
    else()
        set(text "")
    endif()
    string(FIND "${text}" "${exception_head}" head)
    string(FIND "${text}" "${exception_tail}" tail)
    if(head LESS 0 OR tail LESS head)
        message(FATAL_ERROR "${runtime_copyright} holds no GCC Runtime Library Exception.")
    endif()
    string(LENGTH "${exception_tail}" tail_length)
    math(EXPR length "${tail} + ${tail_length} - ${head}")
    string(SUBSTRING "${text}" ${head} ${length} exception)
    file(WRITE "${licence_dir}/GCC-exception-3.1.txt" "${exception}")
    list(APPEND phi_licence_files "${licence_dir}/GCC-exception-3.1.txt")
    # libatomic where the program's atomics need it (cmake/libatomic.cmake).
    set(runtime_parts "libstdc++, libgcc")
    if(PHI_LIBATOMIC)
        string(APPEND runtime_parts ", libatomic")
    endif()
    string(APPEND notes
        "GCC's runtime libraries (${runtime_parts})\n"
        "  Licence: GPL-3 with the GCC Runtime Library Exception 3.1 (GPL-3.txt, "
        "GCC-exception-3.1.txt)\n"
        "  Source:  ${runtime_origin}\n\n")
endif()

if(notes)
    string(REGEX REPLACE "\n\n$" "\n" notes "${notes}")
    set(notes_head
        "phi ${PROJECT_VERSION} for ${notes_platform}: the parts of ${program_path} that are not "
        "phi's own code\n(whose licence is LICENSE), each with its licence, whose texts are in "
        "this folder, and\nwhere its source is.\n\n")
    string(CONCAT notes_text ${notes_head} "${notes}")
    file(WRITE "${licence_dir}/SOURCES.txt" "${notes_text}")
    list(APPEND phi_licence_files "${licence_dir}/SOURCES.txt")
endif()
list(SORT phi_licence_files)

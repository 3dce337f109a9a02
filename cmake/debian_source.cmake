# One of Debian's source packages (flint, gmp) as the prerequisites fetched it: its description
# (.dsc) and its upstream tarball, in a folder of their own, with nothing fetched here:
#
#   (cd <folder> && apt-get source --dsc-only <package> && apt-get source --tar-only <package>)
#
# Only the upstream tarball is taken, not Debian's patches: the archive of a newer release may
# serve a package's description and tarball but no longer its Debian part, and the few files this
# build compiles need no patch. apt checked both files against the archive's signed index when it
# fetched them; the tarball is checked here against the description's SHA-256 once more, so that a
# partial or mixed-up download is named as such.
#
# Included, it defines phi_unpack_debian_source(); run as a script,
#   cmake -DPACKAGE=<name> -DFETCHED_DIR=<folder> -DSOURCE_DIR=<tree> -P <this file>
# it unpacks the one package (the Windows build's GMP, whose build step runs it).

# Reads the one <package>_*.dsc of fetched_dir. Sets <prefix>_VERSION (Debian's, with its
# revision: 2.9.0-5), <prefix>_UPSTREAM_VERSION (2.9.0) and <prefix>_TARBALL, or <prefix>_ERROR
# (what is missing or wrong) and leaves the others empty.
function(phi_read_debian_source package fetched_dir prefix)
    foreach(suffix VERSION UPSTREAM_VERSION TARBALL ERROR)
        set(${prefix}_${suffix} "" PARENT_SCOPE)
    endforeach()
    if(NOT IS_DIRECTORY "${fetched_dir}")
        set(${prefix}_ERROR "there is no folder ${fetched_dir}" PARENT_SCOPE)
        return()
    endif()
    file(GLOB descriptions "${fetched_dir}/${package}_*.dsc")
    list(LENGTH descriptions count)
    if(count EQUAL 0)
        set(${prefix}_ERROR "${fetched_dir} holds no ${package}_*.dsc" PARENT_SCOPE)
        return()
    elseif(count GREATER 1)
        set(${prefix}_ERROR "${fetched_dir} holds more than one ${package}_*.dsc "
            "(${descriptions}); keep only the one to build with" PARENT_SCOPE)
        return()
    endif()
    file(STRINGS "${descriptions}" version_line REGEX "^Version: ")
    string(REGEX REPLACE "^Version: *" "" version "${version_line}")
    # The upstream version: without the epoch (2:) and Debian's revision (-5).
    string(REGEX REPLACE "^[0-9]+:" "" upstream "${version}")
    string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
    # The tarball's line in the Checksums-Sha256 field: " <sha256> <size> <name>.orig.tar.<ext>".
    file(STRINGS "${descriptions}" sums REGEX "^ [0-9a-f]+ [0-9]+ ${package}_.*\\.orig\\.tar\\.")
    set(expected "")
    foreach(line IN LISTS sums)
        if(line MATCHES "^ ([0-9a-f]+) [0-9]+ (.*)$")
            string(LENGTH "${CMAKE_MATCH_1}" digits)
            if(digits EQUAL 64)
                set(expected "${CMAKE_MATCH_1}")
                set(tarball "${fetched_dir}/${CMAKE_MATCH_2}")
            endif()
        endif()
    endforeach()
    if(version STREQUAL "" OR expected STREQUAL "")
        set(${prefix}_ERROR "${descriptions} names no version or no upstream tarball" PARENT_SCOPE)
        return()
    endif()
    if(NOT EXISTS "${tarball}")
        set(${prefix}_ERROR "${tarball}, which ${descriptions} names, is missing" PARENT_SCOPE)
        return()
    endif()
    file(SHA256 "${tarball}" actual)
    if(NOT actual STREQUAL expected)
        set(${prefix}_ERROR "${tarball} is not the tarball that ${descriptions} describes (its "
            "SHA-256 differs); fetch both again" PARENT_SCOPE)
        return()
    endif()
    set(${prefix}_VERSION "${version}" PARENT_SCOPE)
    set(${prefix}_UPSTREAM_VERSION "${upstream}" PARENT_SCOPE)
    set(${prefix}_TARBALL "${tarball}" PARENT_SCOPE)
endfunction()

# The text of the command, as the README's prerequisites give it, that fetches package into folder
# (as root): only ever shown in the message of a configure that finds it missing, never run.
function(phi_source_fetch_advice package folder result)
    string(CONCAT command "(mkdir -p ${folder} && cd ${folder} && apt-get source --dsc-only "
        "${package} && apt-get source --tar-only ${package})")
    set(${result} "${command}" PARENT_SCOPE)
endfunction()

# Sets result to true where stamp does not record `from` (a list of the files unpacked); a tree
# is unpacked once, and again when the fetched files change. phi_record_unpacked writes it.
function(phi_needs_unpacking stamp from result)
    set(recorded "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" recorded)
    endif()
    if(recorded STREQUAL from)
        set(${result} FALSE PARENT_SCOPE)
    else()
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()
function(phi_record_unpacked stamp from)
    file(WRITE "${stamp}" "${from}")
endfunction()

# Unpacks tarball into source_dir, emptied first, without the tarball's own top folder.
function(phi_unpack_tarball tarball source_dir)
    set(scratch "${source_dir}.unpacking")
    file(REMOVE_RECURSE "${scratch}" "${source_dir}")
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${scratch}")
    file(GLOB top LIST_DIRECTORIES true "${scratch}/*")
    list(LENGTH top count)
    if(NOT count EQUAL 1 OR NOT IS_DIRECTORY "${top}")
        message(FATAL_ERROR "${tarball} does not hold one top folder")
    endif()
    file(RENAME "${top}" "${source_dir}")
    file(REMOVE_RECURSE "${scratch}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    foreach(variable PACKAGE FETCHED_DIR SOURCE_DIR)
        if(NOT DEFINED ${variable})
            message(FATAL_ERROR "${variable} is not set")
        endif()
    endforeach()
    phi_read_debian_source(${PACKAGE} "${FETCHED_DIR}" package)
    if(package_ERROR)
        message(FATAL_ERROR "${package_ERROR}.")
    endif()
    phi_unpack_tarball("${package_TARBALL}" "${SOURCE_DIR}")
    # GMP's tarball in Debian ships without doc/, whose Makefile.in configure still lists, so a
    # Makefile that builds nothing stands in for it.
    if(PACKAGE STREQUAL "gmp" AND NOT EXISTS "${SOURCE_DIR}/doc/Makefile.in")
        file(WRITE "${SOURCE_DIR}/doc/Makefile.in"
            "# Stands in for the manual's Makefile, which the source package leaves out.\n"
            "all check install install-data install-exec installcheck installdirs uninstall \\\n"
            "clean distclean mostlyclean maintainer-clean:\n\t@:\n")
    endif()
endif()

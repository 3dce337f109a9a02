# Run by cpack after it has made a release archive: writes the archive again from the staged
# files so that its bytes depend on nothing but their contents. cpack's own archive lists the
# files in the order the file system gives them and stores the builder's user, and a zip's dates
# in the builder's time zone. Here the tar.gz is made by GNU tar with the entries sorted by name,
# owned by 0/0, the permissions made u=rwX,go=rX and every date SOURCE_DATE_EPOCH, and gzip
# leaves out its name and time; the zip by CMake's tar, the files sorted, its dates in UTC.

set(date "$ENV{SOURCE_DATE_EPOCH}")
if(NOT date MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${date}', not a count of seconds.")
endif()
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(stem "${CPACK_TEMPORARY_DIRECTORY}" NAME)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${package}")
    if(package MATCHES "\\.tar\\.gz$")
        execute_process(
            COMMAND tar --create --file=- --format=gnu --sort=name --owner=0 --group=0
                    --numeric-owner --mode=u=rwX,go=rX --mtime=@${date} -- ${stem}
            COMMAND gzip -9 --no-name
            WORKING_DIRECTORY "${top}" OUTPUT_FILE "${package}" RESULTS_VARIABLE status)
    elseif(package MATCHES "\\.zip$")
        # Files only: a zip needs no entries for the folders, which unzip makes as it goes.
        file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${top}" "${top}/${stem}/*")
        list(SORT files)
        execute_process(
            COMMAND ${PHI_CMAKE_COMMAND} -E env TZ=UTC0 SOURCE_DATE_EPOCH=${date}
                    ${PHI_CMAKE_COMMAND} -E tar cf "${package}" --format=zip -- ${files}
            WORKING_DIRECTORY "${top}" RESULTS_VARIABLE status)
    else()
        message(FATAL_ERROR "No reproducible writer for ${package}")
    endif()
    if(NOT status MATCHES "^0(;0)*$")
        message(FATAL_ERROR "Writing ${package} again failed (exit ${status}).")
    endif()
endforeach()

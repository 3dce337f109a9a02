# Fetches one of Debian's source packages (gmp, flint) with apt and unpacks it with its patches
# applied:
#   cmake -DPACKAGE=<name> -DDOWNLOAD_DIR=<folder for the package files> -DSOURCE_DIR=<unpacked
#         tree> -P <this file>
# apt checks the files against the archive's signed index. GMP's package ships without doc/,
# whose Makefile.in configure still lists, so a Makefile that builds nothing stands in for it.

foreach(variable PACKAGE DOWNLOAD_DIR SOURCE_DIR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(MAKE_DIRECTORY "${DOWNLOAD_DIR}")
file(GLOB descriptions "${DOWNLOAD_DIR}/${PACKAGE}_*.dsc")
if(NOT descriptions)
    execute_process(COMMAND apt-get source --download-only ${PACKAGE}
                    WORKING_DIRECTORY "${DOWNLOAD_DIR}" RESULT_VARIABLE status)
    file(GLOB descriptions "${DOWNLOAD_DIR}/${PACKAGE}_*.dsc")
    if(NOT status EQUAL 0 OR NOT descriptions)
        message(FATAL_ERROR "apt-get could not fetch the source package ${PACKAGE}. It needs a deb-src "
            "entry beside the deb one (in /etc/apt/sources.list.d/debian.sources, 'Types: deb "
            "deb-src'), then 'apt-get update'; .ci/run shows how.")
    endif()
endif()
list(LENGTH descriptions count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "More than one ${PACKAGE} source package in ${DOWNLOAD_DIR}: ${descriptions}")
endif()

file(REMOVE_RECURSE "${SOURCE_DIR}")
execute_process(COMMAND dpkg-source --no-copy -x ${descriptions} "${SOURCE_DIR}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-source could not unpack ${descriptions}")
endif()

if(PACKAGE STREQUAL "gmp" AND NOT EXISTS "${SOURCE_DIR}/doc/Makefile.in")
    file(WRITE "${SOURCE_DIR}/doc/Makefile.in"
        "# Stands in for the manual's Makefile, which the source package leaves out.\n"
        "all check install install-data install-exec installcheck installdirs uninstall \\\n"
        "clean distclean mostlyclean maintainer-clean:\n\t@:\n")
endif()

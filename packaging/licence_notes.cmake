# Writes the licence notes once a source package fetched at build time is there: its version
# from its description (DESCRIPTIONS/<PACKAGE>_*.dsc) fills @PHI_GMP_ORIGIN@ in TEMPLATE.
#   cmake -DDESCRIPTIONS=<folder> -DPACKAGE=<name> -DTEMPLATE=<file> -DOUTPUT=<file> -P <this file>

file(GLOB descriptions "${DESCRIPTIONS}/${PACKAGE}_*.dsc")
list(LENGTH descriptions count)
set(PHI_GMP_ORIGIN "")
if(count EQUAL 1)
    file(STRINGS "${descriptions}" version REGEX "^Version: ")
    string(REGEX REPLACE "^Version: *" "" version "${version}")
    if(version)
        set(PHI_GMP_ORIGIN "${PACKAGE} ${version} from Debian's archive")
    endif()
endif()
if(NOT PHI_GMP_ORIGIN)
    message(WARNING "No single ${PACKAGE} source package in ${DESCRIPTIONS}: the licence notes "
        "say its source is unknown.")
    set(PHI_GMP_ORIGIN "unknown to this build (no ${PACKAGE} source package description found)")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)

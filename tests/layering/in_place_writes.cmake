# Text is formed straight into the stream's buffer (TextSink's and OutputStream's roomInPlace(),
# spot() and advance()) only by console/ and numtheory/text/: a former that writes there must keep
# to the room it was given, and those two rooms are where that is tested. The rooms below console/
# cannot see the stream at all (the include probes prove it); this check covers the ones above it.
#
#   cmake -DROOT=<source tree> -P in_place_writes.cmake
#       fails, naming each place, when a source of app/ or numtheory/ outside numtheory/text/
#       calls one of them;
#   cmake -DROOT=<source tree> -DSCRATCH=<folder> -DCAN_FAIL=ON -P in_place_writes.cmake
#       proves the check: in a copy of those rooms, each call planted outside numtheory/text/
#       is found, and the same call planted inside it is not.

set(in_place_use "(roomInPlace[ \t]*\\(|(\\.|->)[ \t]*(spot|advance)[ \t]*\\()")

# The places in `root` that use the stream's buffer in place outside the rooms allowed to.
function(in_place_uses root out)
    file(GLOB_RECURSE sources RELATIVE ${root} ${root}/app/*.cpp ${root}/app/*.hpp
         ${root}/numtheory/*.cpp ${root}/numtheory/*.hpp)
    set(found)
    foreach(source IN LISTS sources)
        if(source MATCHES "^numtheory/text/")
            continue()
        endif()
        file(STRINGS ${root}/${source} lines REGEX "${in_place_use}")
        foreach(line IN LISTS lines)
            string(STRIP "${line}" line)
            list(APPEND found "${source}: ${line}")
        endforeach()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(NOT CAN_FAIL)
    in_place_uses(${ROOT} found)
    if(found)
        list(JOIN found "\n  " places)
        message(FATAL_ERROR "Only console/ and numtheory/text/ write into the stream's buffer in "
                            "place; these do too:\n  ${places}")
    endif()
    message(STATUS "Only console/ and numtheory/text/ write into the stream's buffer in place")
    return()
endif()

file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${ROOT}/app ${ROOT}/numtheory DESTINATION ${SCRATCH})
in_place_uses(${SCRATCH} found)
if(found)
    message(FATAL_ERROR "The copy of the source tree already fails the check: ${found}")
endif()
foreach(call "sink.roomInPlace()" "sink.spot()" "stream->advance(3)")
    foreach(room numtheory/list app)
        set(planted ${SCRATCH}/${room}/planted.cpp)
        file(WRITE ${planted} "void plant(Sink& sink) {\n    const auto at = ${call};\n}\n")
        in_place_uses(${SCRATCH} found)
        file(REMOVE ${planted})
        if(NOT found MATCHES "planted.cpp")
            message(FATAL_ERROR "${call} in ${room}/ went unnoticed")
        endif()
    endforeach()
    set(allowed ${SCRATCH}/numtheory/text/planted.cpp)
    file(WRITE ${allowed} "void plant(Sink& sink) {\n    const auto at = ${call};\n}\n")
    in_place_uses(${SCRATCH} found)
    file(REMOVE ${allowed})
    if(found)
        message(FATAL_ERROR "${call} in numtheory/text/ was taken for a fault: ${found}")
    endif()
endforeach()
message(STATUS "The check finds each in-place call outside numtheory/text/ and none inside it")

# The folders are rooms, each a library that links only the rooms below it in the data flow:
#
#   failure                       the failure classes, the last-resort path
#   platform/memory               the memory budget, its readings and the big blocks' memory
#   platform                      the process, its streams, threads, waits and processor features
#   convert                       argument text to number
#   console                       the buffered stream, the lines and the number texts they hold
#   numtheory/list                the coprime list: factors, sieve, count and bitmap
#   numtheory/power/squaring      the ways of squaring: GMP's, FLINT's FFTs, what each takes
#   numtheory/power               the exact power: big integers over GMP, its size and limits
#   numtheory/text                the phi line's text, formed in place in the stream's buffer
#   numtheory                     gcd, coprimesUpTo, the phi line, eulerResidue, the result line
#   app                           the process frame and main
#
# A room's include root, in the build tree, shows its own folder and nothing else, so an include
# of a room it does not link fails to build. A room that has rooms beneath it (numtheory,
# platform) shows them too; it links every one of them.

set(PHI_LAYER_ROOTS ${PROJECT_BINARY_DIR}/layers)
# The folders in the order they are added, each before the rooms that link it.
set(PHI_LAYERS failure platform/memory platform convert console numtheory/list
    numtheory/power/squaring numtheory/power
    numtheory/text numtheory app)

# A folder's include root: numtheory/list's is layers/numtheory_list, where numtheory/list leads to
# the folder itself.
function(phi_layer_root folder out)
    string(MAKE_C_IDENTIFIER "${folder}" name)
    set(${out} ${PHI_LAYER_ROOTS}/${name} PARENT_SCOPE)
endfunction()

# Warnings are errors in every target of ours (CMAKE_COMPILE_WARNING_AS_ERROR). Failure origins
# are recorded relative to the source root, never as the build machine's absolute path, also for
# the headers that are seen through a room's include root.
function(phi_strict target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
    foreach(layer IN LISTS PHI_LAYERS ITEMS numtheory/gcd)
        phi_layer_root(${layer} root)
        target_compile_options(${target} PRIVATE "-ffile-prefix-map=${root}/=")
    endforeach()
endfunction()

# phi_layer(target folder SOURCES ... LINKS ...): the library of one folder and the rooms it uses.
function(phi_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LINKS")
    add_library(${target} STATIC ${arg_SOURCES})
    phi_layer_root(${folder} root)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${arg_LINKS})
    phi_strict(${target})
endfunction()

# phi_add_program(name [sources...]): the process (app/entry.cpp) and any extra sources, such as
# a fault injector.
function(phi_add_program name)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/app/entry.cpp ${ARGN})
    target_link_libraries(${name} PRIVATE phi_app)
    phi_strict(${name})
endfunction()

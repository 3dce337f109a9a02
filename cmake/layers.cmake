# The folders are layers, each a library that links only the layers below it in the data flow:
# failure and platform, then convert, console, numtheory, app. A layer's include root, in the
# build tree, shows its own folder and nothing else, so an include of a folder the layer does not
# link fails to build.

set(PHI_LAYERS failure platform convert console numtheory app)
set(PHI_LAYER_ROOTS ${PROJECT_BINARY_DIR}/layers)

# Warnings are errors in every target of ours (CMAKE_COMPILE_WARNING_AS_ERROR). Failure origins
# are recorded relative to the source root, never as the build machine's absolute path, also for
# the headers that are seen through a layer's include root.
function(phi_strict target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
    foreach(layer IN LISTS PHI_LAYERS)
        target_compile_options(${target} PRIVATE "-ffile-prefix-map=${PHI_LAYER_ROOTS}/${layer}/=")
    endforeach()
endfunction()

# phi_layer(target folder SOURCES ... LINKS ...): the library of one folder and the layers it uses.
function(phi_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LINKS")
    add_library(${target} STATIC ${arg_SOURCES})
    set(root ${PHI_LAYER_ROOTS}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${arg_LINKS})
    phi_strict(${target})
endfunction()

# phi_add_program(name [sources...]): the process (app/entry.cpp) with BigInt on GMP, and any
# extra sources, such as a fault injector.
function(phi_add_program name)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/app/entry.cpp ${ARGN})
    target_link_libraries(${name} PRIVATE phi_app phi_big_int_gmp)
    phi_strict(${name})
endfunction()

# The program is built as layers, each a static library of its own folder under
# src/, linked only to the layers it declares. Headers are all found through the
# common src/ include root, so linking alone would not stop a layer from reading a
# header of a layer above it: every layer's includes are checked as part of the
# build (cmake/CheckLayerIncludes.cmake), and an include of a layer the folder may
# not reach fails the build of that layer.

option(FOLIOWEAVE_WARNINGS_AS_ERRORS "Make every compiler warning in src/ and tests/ an error" OFF)

# Folders whose name, as the first part of an include path, names a layer.
set(FOLIOWEAVE_LAYER_FOLDERS base engines jobs settings localisation shell update cli app
    launcher picture keyring)

# Warnings for the project's own code; third-party code is read through system
# include folders and keeps quiet.
function(folioweave_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
    if(FOLIOWEAVE_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# The layers `folder` may include: itself and all the layers it reaches through
# `depends` (each one's own reach, recorded when it was declared).
function(folioweave_layer_reach out folder)
  set(reach ${folder})
  foreach(dependency IN LISTS ARGN)
    get_property(dependency_reach GLOBAL PROPERTY FOLIOWEAVE_REACH_${dependency})
    if(NOT dependency_reach)
      message(FATAL_ERROR "Layer ${folder} depends on ${dependency}, which is not declared before it")
    endif()
    list(APPEND reach ${dependency_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# Adds to `target` a build step that fails when a file of `folder` (the current
# source folder) includes a layer outside `reach`. Re-run when a listed file changes.
function(folioweave_check_includes target folder reach)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  string(REPLACE ";" "," reach_text "${reach}")
  string(REPLACE ";" "," layers_text "${FOLIOWEAVE_LAYER_FOLDERS}")
  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${folder} -DREACH=${reach_text} -DLAYERS=${layers_text}
            -DFOLDER=${CMAKE_CURRENT_SOURCE_DIR} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${ARGN} ${script}
    COMMENT "Checking that ${folder} includes only the layers it depends on"
    VERBATIM)
  target_sources(${target} PRIVATE ${stamp})
endfunction()

# folioweave_layer(<folder> SOURCES <files...> [DEPENDS <layers...>] [LINK <libraries...>])
# The static library folioweave_<folder> of the listed files (sources and headers),
# linked publicly to the layers it depends on and to `LINK`.
function(folioweave_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS;LINK")
  set(target folioweave_${folder})
  add_library(${target} STATIC ${arg_SOURCES})
  foreach(dependency IN LISTS arg_DEPENDS)
    target_link_libraries(${target} PUBLIC folioweave_${dependency})
  endforeach()
  target_link_libraries(${target} PUBLIC ${arg_LINK})
  folioweave_layer_reach(reach ${folder} ${arg_DEPENDS})
  set_property(GLOBAL PROPERTY FOLIOWEAVE_REACH_${folder} ${reach})
  folioweave_check_includes(${target} ${folder} "${reach}" ${arg_SOURCES})
  folioweave_warnings(${target})
endfunction()

# The includes of a program or module that is no layer: `folder` may include the
# layers listed after `files`.
function(folioweave_program_includes target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FILES;DEPENDS")
  folioweave_layer_reach(reach ${folder} ${arg_DEPENDS})
  folioweave_check_includes(${target} ${folder} "${reach}" ${arg_FILES})
  folioweave_warnings(${target})
endfunction()

# Run by the build (cmake -P) for one layer: fails when a file of the layer's folder
# includes "<layer>/..." of a layer outside the ones it may reach.
#   LAYER   the folder's name        REACH   the layers it may include, comma-separated
#   LAYERS  every layer's folder     FOLDER  the folder to read      STAMP  written on success
# Every C++ file of the folder is read, listed in the build or not, so a header added
# without being listed is held to the same rule.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" reach "${REACH}")
string(REPLACE "," ";" layers "${LAYERS}")
file(GLOB_RECURSE files "${FOLDER}/*.h" "${FOLDER}/*.cpp")
list(SORT files)
set(faults)
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z_]+/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([A-Za-z_]+)/.*$" "\\1" layer "${line}")
    if(layer IN_LIST layers AND NOT layer IN_LIST reach)
      file(RELATIVE_PATH shown "${FOLDER}/.." "${file}")
      string(STRIP "${line}" included)
      list(APPEND faults "  ${shown}: ${included}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" listed)
  list(JOIN reach ", " allowed)
  message(FATAL_ERROR "The ${LAYER} layer includes a layer it does not depend on "
                      "(it may include ${allowed}):\n${listed}\n"
                      "Move what is shared down a layer, or declare the dependency in src/${LAYER}/CMakeLists.txt.")
endif()
file(TOUCH "${STAMP}")

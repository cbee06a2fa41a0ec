# Run by CPack after the Debian package is built (CPACK_PACKAGE_FILES, in CPack's
# scratch folder): its debug symbols as a package of their own,
# NAME-dbgsym_VERSION_ARCH.ddeb beside it, laid out as Debian's own
# (usr/lib/debug/.build-id/xx/rest.debug, found by the debugger from the build ID
# the stripped programs keep). The symbols come from the build tree, whose
# programs are the packaged ones before stripping; the build IDs prove it.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(READELF readelf REQUIRED)
find_program(OBJCOPY objcopy REQUIRED)

function(build_id file out)
  execute_process(COMMAND ${READELF} -n "${file}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(notes MATCHES "Build ID: ([0-9a-f]+)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    unset(${out} PARENT_SCOPE)
  endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/dbgsym")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND ${DPKG_DEB} -x "${deb}" "${work}/packaged" COMMAND_ERROR_IS_FATAL ANY)
  foreach(field Package Version Architecture Maintainer)
    execute_process(COMMAND ${DPKG_DEB} -f "${deb}" ${field} OUTPUT_VARIABLE ${field}
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  file(GLOB_RECURSE packaged LIST_DIRECTORIES false "${work}/packaged/usr/bin/*" "${work}/packaged/usr/lib/*")
  set(ids)
  set(md5sums)
  foreach(stripped IN LISTS packaged)
    build_id("${stripped}" id)
    if(NOT id)
      continue()
    endif()
    get_filename_component(name "${stripped}" NAME)
    set(unstripped "${CPACK_FOLIOWEAVE_PROGRAM_DIR}/${name}")
    build_id("${unstripped}" built_id)
    if(NOT built_id STREQUAL id)
      message(FATAL_ERROR "${unstripped} is not the build of the packaged ${name}")
    endif()
    string(SUBSTRING ${id} 0 2 head)
    string(SUBSTRING ${id} 2 -1 rest)
    set(debug "${work}/root/usr/lib/debug/.build-id/${head}/${rest}.debug")
    get_filename_component(debug_dir "${debug}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_dir}")
    execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections=zlib "${unstripped}" "${debug}"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD "${debug}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${debug}" md5)
    string(APPEND md5sums "${md5}  usr/lib/debug/.build-id/${head}/${rest}.debug\n")
    list(APPEND ids ${id})
  endforeach()
  if(NOT ids)
    message(FATAL_ERROR "No program with a build ID in ${deb}")
  endif()

  file(MAKE_DIRECTORY "${work}/root/usr/share/doc")
  file(CREATE_LINK ${Package} "${work}/root/usr/share/doc/${Package}-dbgsym" SYMBOLIC)
  execute_process(COMMAND du -sk "${work}/root" OUTPUT_VARIABLE size COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^[0-9]+" size "${size}")
  list(JOIN ids " " ids)
  file(MAKE_DIRECTORY "${work}/root/DEBIAN")
  file(WRITE "${work}/root/DEBIAN/control"
"Package: ${Package}-dbgsym
Source: ${Package}
Version: ${Version}
Auto-Built-Package: debug-symbols
Architecture: ${Architecture}
Maintainer: ${Maintainer}
Installed-Size: ${size}
Depends: ${Package} (= ${Version})
Section: debug
Priority: optional
Description: debug symbols for ${Package}
Build-Ids: ${ids}
")
  file(WRITE "${work}/root/DEBIAN/md5sums" "${md5sums}")
  set(ddeb "${CPACK_PACKAGE_DIRECTORY}/${Package}-dbgsym_${Version}_${Architecture}.ddeb")
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zgzip -z1 -b "${work}/root" "${ddeb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}")
  message(STATUS "Debug symbols: ${ddeb}")
endforeach()

# Run by CPack between staging the files and building the Debian package: adds the
# packages that the staged programs and the modules (picture reader, keyring) link to
# CPACK_DEBIAN_PACKAGE_DEPENDS, as dpkg-shlibdeps names them.
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB objects LIST_DIRECTORIES false "${staged}/bin/*" "${staged}/lib*/folioweave/*")
if(NOT objects)
  message(FATAL_ERROR "No staged programs under ${staged}")
endif()
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps wants a source package's control file, which this build has not.
file(MAKE_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/debian")
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/debian/control" "")
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${objects}
                WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}"
                OUTPUT_VARIABLE shlibdeps RESULT_VARIABLE result ERROR_VARIABLE errors
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${CPACK_TEMPORARY_DIRECTORY}/debian")
if(NOT result EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")

# `make package`: a Debian package whose dependencies are the packages the program
# links, with stripped programs and no maintainer scripts (lintian-clean), and a
# dbgsym package of their debug symbols.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folioweave)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${FOLIOWEAVE_DEBIAN_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Tolvane <support@tolvane.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The build keeps its debug information (RelWithDebInfo); the package ships the
# programs without it: 1.4 MB instead of about 50 MB.
set(CPACK_STRIP_FILES ON)
# Their debug symbols go into a package of their own beside it, NAME-dbgsym (.ddeb),
# made from the build tree (cmake/PackageDebugSymbols.cmake). CPack's own
# (CPACK_DEBIAN_DEBUGINFO_PACKAGE) would bring back its scan and the ldconfig calls.
set(CPACK_FOLIOWEAVE_PROGRAM_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageDebugSymbols.cmake)
# The dependencies come from dpkg-shlibdeps over the staged programs and the picture
# reader module (cmake/PackageDepends.cmake). CPack's own scan would add ldconfig
# calls in postinst and postrm for the module, which lies in a private folder
# outside the linker's path, where ldconfig has nothing to do.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageDepends.cmake)
# Platform plugins are loaded at run time, so the shared-library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, qt6-image-formats-plugins, qt6-translations-l10n")
# The extended description, one line each; CPack indents it under the summary.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Folioweave merges several PDF files into one, splits one by four rules
and mixes the pages of two files in groups. Every output is stamped and
dated, and can be locked with a password and given a watermark picture.
Merge and split also run from the command line.")
include(CPack)

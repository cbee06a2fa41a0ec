# `make package`: a Debian package whose dependencies are the packages the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folioweave)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Tolvane <support@tolvane.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The scan covers the program and the picture reader module it loads (Qt Gui).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Platform plugins are loaded at run time, so the shared-library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Merge, split and mix the pages of PDF files.
 Folioweave merges several PDF files into one, splits one by four rules and mixes
 the pages of two files in groups; every output is stamped, dated and optionally
 locked with a password and given a watermark picture.")
include(CPack)

# How a program gets qpdf and GnuTLS. The command-line program (the target property
# FOLIOWEAVE_LEAN_START set) links its own copy of qpdf and has no GnuTLS among its
# libraries (src/launcher/GnuTlsOnDemand.cpp loads it when a cipher is needed): a quiet
# run then maps Qt Core and a few small libraries, not libqpdf and the eight libraries
# under GnuTLS. Every other program and the tests link both shared libraries.
set(lean "$<BOOL:$<TARGET_PROPERTY:FOLIOWEAVE_LEAN_START>>")

add_library(folioweave_qpdf INTERFACE)
target_include_directories(folioweave_qpdf INTERFACE $<TARGET_PROPERTY:qpdf::libqpdf,INTERFACE_INCLUDE_DIRECTORIES>)
# Not qpdf::libqpdf_static itself: it would bring GnuTLS back.
target_link_libraries(folioweave_qpdf INTERFACE
  "$<${lean}:$<TARGET_FILE:qpdf::libqpdf_static>>" "$<${lean}:JPEG::JPEG>" "$<${lean}:ZLIB::ZLIB>"
  "$<$<NOT:${lean}>:qpdf::libqpdf>")

add_library(folioweave_gnutls INTERFACE)
target_include_directories(folioweave_gnutls INTERFACE $<TARGET_PROPERTY:GnuTLS::GnuTLS,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(folioweave_gnutls INTERFACE "$<$<NOT:${lean}>:GnuTLS::GnuTLS>")

# The file name the library is loaded by (libgnutls.so.30).
file(REAL_PATH "${GNUTLS_LIBRARIES}" gnutls_file)
get_filename_component(gnutls_file "${gnutls_file}" NAME)
string(REGEX MATCH "^libgnutls\\.so\\.[0-9]+" FOLIOWEAVE_GNUTLS_SONAME "${gnutls_file}")
if(NOT FOLIOWEAVE_GNUTLS_SONAME)
  message(FATAL_ERROR "Cannot tell GnuTLS's library name from ${GNUTLS_LIBRARIES}")
endif()
unset(lean)

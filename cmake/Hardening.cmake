# Every build of the program is hardened as Debian builds its own packages
# (dpkg-buildflags): stack protector, checked string and memory functions,
# format-string errors, read-only relocations bound at start and position
# independent executables. tests/install/hardening_test.sh checks the result.
option(FOLIOWEAVE_HARDENING "Build with the hardening flags of Debian's own packages" ON)
if(NOT FOLIOWEAVE_HARDENING)
  return()
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# The checked functions need an optimising build, and the sanitizers check the same
# calls themselves (their interceptors do not see the checked variants).
if(NOT FOLIOWEAVE_SANITIZE AND NOT FOLIOWEAVE_FUZZ)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

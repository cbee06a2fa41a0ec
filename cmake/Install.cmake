# Installed layout: bin/folioweave, the window program, its page drawing program and
# the command-line program, the picture reader and keyring modules in the program's own library folder (lib/folioweave,
# found from bin/),
# share/folioweave/{languages,testFile.pdf}, the desktop entry, icons, AppStream
# metadata, the compressed man page, and the copyright and changelog in
# share/doc/folioweave.
install(TARGETS folioweave RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS folioweave_picture_reader folioweave_keyring LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/folioweave)
install(TARGETS folioweave_command_line folioweave_window folioweave_page_renderer
        RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/folioweave)
# A stripped install (make package) also drops the compiler's notes, as Debian's
# own stripping does; the build tree keeps the debug information.
set(strip_notes [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(installed IN ITEMS "@CMAKE_INSTALL_BINDIR@/folioweave" "@CMAKE_INSTALL_LIBDIR@/folioweave/folioweave-window"
                               "@CMAKE_INSTALL_LIBDIR@/folioweave/folioweave-page-renderer"
                               "@CMAKE_INSTALL_LIBDIR@/folioweave/$<TARGET_FILE_NAME:folioweave_command_line>"
                               "@CMAKE_INSTALL_LIBDIR@/folioweave/$<TARGET_FILE_NAME:folioweave_picture_reader>"
                               "@CMAKE_INSTALL_LIBDIR@/folioweave/$<TARGET_FILE_NAME:folioweave_keyring>")
      execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note
                              "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${installed}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])
string(CONFIGURE "${strip_notes}" strip_notes @ONLY)
install(CODE "${strip_notes}")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/languages/ DESTINATION ${CMAKE_INSTALL_DATADIR}/folioweave/languages
        FILES_MATCHING PATTERN "*.ini")
install(FILES ${PROJECT_SOURCE_DIR}/data/testFile.pdf DESTINATION ${CMAKE_INSTALL_DATADIR}/folioweave)
install(FILES ${PROJECT_SOURCE_DIR}/data/folioweave.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/folioweave-open.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The AppStream metadata names the maker's web host (screenshots, home page).
configure_file(${PROJECT_SOURCE_DIR}/data/example.tolvane.Folioweave.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/data/example.tolvane.Folioweave.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/example.tolvane.Folioweave.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/folioweave.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${size}x${size}/folioweave.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The man page and the changelog are installed compressed, without a time stamp
# in the gzip header, so two builds of one source give the same files.
set(FOLIOWEAVE_DEBIAN_REVISION 1)
set(FOLIOWEAVE_DEBIAN_VERSION ${PROJECT_VERSION}-${FOLIOWEAVE_DEBIAN_REVISION})
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_BINARY_DIR}/data/changelog.Debian @ONLY)
find_program(FOLIOWEAVE_GZIP gzip REQUIRED)
set(compressed_docs)
foreach(doc IN ITEMS ${PROJECT_SOURCE_DIR}/data/folioweave.1 ${CMAKE_BINARY_DIR}/data/changelog.Debian)
  get_filename_component(name ${doc} NAME)
  set(out ${CMAKE_BINARY_DIR}/data/compressed/${name})
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${out}
    COMMAND ${FOLIOWEAVE_GZIP} -9nf ${out}
    DEPENDS ${doc} VERBATIM)
  list(APPEND compressed_docs ${out}.gz)
endforeach()
add_custom_target(folioweave_compressed_docs ALL DEPENDS ${compressed_docs})
install(FILES ${CMAKE_BINARY_DIR}/data/compressed/folioweave.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/data/compressed/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/data/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/folioweave)
# Why lintian's remaining remarks do not apply to this package.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME folioweave)
# Completion of the command line's forms, subcommands and options for bash.
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/folioweave
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

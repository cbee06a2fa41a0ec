# Installed layout: bin/folioweave, the window program and the picture reader
# module in the program's own library folder (lib/folioweave, found from bin/),
# share/folioweave/{languages,testFile.pdf}, the desktop entry, icons, AppStream
# metadata and the man page.
install(TARGETS folioweave RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS folioweave_picture_reader LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/folioweave)
install(TARGETS folioweave_window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/folioweave)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/languages/ DESTINATION ${CMAKE_INSTALL_DATADIR}/folioweave/languages
        FILES_MATCHING PATTERN "*.ini")
install(FILES ${PROJECT_SOURCE_DIR}/data/testFile.pdf DESTINATION ${CMAKE_INSTALL_DATADIR}/folioweave)
install(FILES ${PROJECT_SOURCE_DIR}/data/folioweave.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/folioweave-open.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/example.tolvane.Folioweave.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/folioweave.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${size}x${size}/folioweave.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/folioweave.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Installs the game like a desktop program (GNU directories) and packs it as a .deb with cpack.
include(GNUInstallDirs)

set(KESTRAVA_APP_ID org.kestrava.Kestrava)

install(TARGETS kestrava RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The game looks for ../share/kestrava/assets next to its bin directory.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrava/assets
    PATTERN "README.md" EXCLUDE)
# The browser page the match server serves, beside the asset pack (built by kestrava_web).
install(DIRECTORY ${KESTRAVA_WEB_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrava/web)
install(FILES ${CMAKE_SOURCE_DIR}/data/${KESTRAVA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/${KESTRAVA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${size}x${size}/kestrava.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${KESTRAVA_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/scalable/kestrava.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${KESTRAVA_APP_ID}.svg)
install(FILES ${CMAKE_SOURCE_DIR}/data/kestrava.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The match server: its program, its man page, its systemd unit and the protocol it speaks.
install(TARGETS kestrava-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/kestrava-server.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/data/kestrava-server.service DESTINATION lib/systemd/system)
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/PROTOCOL.md)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/PROTOCOL.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/assets/CREDITS.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB: the library dependencies come from the binary (dpkg-shlibdeps); a font that
# covers Chinese is needed for any text to show.
set(CPACK_PACKAGE_NAME kestrava)
set(CPACK_PACKAGE_VENDOR "KESTRAVA developers")
set(CPACK_PACKAGE_CONTACT "KESTRAVA developers <kestrava@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Two-player card duel (Simplified Chinese)")
set(CPACK_PACKAGE_DESCRIPTION "KESTRAVA is a hot-seat card duel for two players at one screen. Each\n\
player hides a headquarters in a hand of five cards and tries to destroy the other's with\n\
discards, raids, supply and counters. The game is in Simplified Chinese.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_GENERATOR DEB)
include(CPack)

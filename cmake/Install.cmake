# Installs the game like a desktop program (GNU directories) and packs it as .deb packages with
# cpack. Every install rule belongs to one of three components, and each component is one package:
#   game   -> kestrava         the desktop game (needs SDL and a font that covers Chinese)
#   server -> kestrava-server  the match server, its unit and its system user (no SDL)
#   data   -> kestrava-data    what both of them read: the asset pack, and the web page the
#                              server serves (Architecture: all)
# A plain `cmake --install` installs all three.
include(GNUInstallDirs)

set(KESTRAVA_APP_ID org.kestrava.Kestrava)

install(TARGETS kestrava RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/data/${KESTRAVA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/data/${KESTRAVA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    COMPONENT game)
foreach(size 48 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${size}x${size}/kestrava.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${KESTRAVA_APP_ID}.png
        COMPONENT game)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/scalable/kestrava.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${KESTRAVA_APP_ID}.svg COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/data/kestrava.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

# The match server: its program, its man page, its systemd unit and the protocol it speaks.
install(TARGETS kestrava-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/data/kestrava-server.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/data/kestrava-server.service DESTINATION lib/systemd/system COMPONENT server)
# Several servers on one database: a unit per server (kestrava-server@NAME) and HAProxy's config.
install(FILES "${CMAKE_SOURCE_DIR}/data/kestrava-server@.service" DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/data/haproxy/kestrava.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrava-server/haproxy
    COMPONENT server)
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/PROTOCOL.md)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/PROTOCOL.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT server)
endif()

# The shared files. The game looks for ../share/kestrava/assets next to its bin directory; the
# server serves the same folder. Every further rule for share/kestrava (the web page the
# server serves) belongs in this component too.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrava/assets
    COMPONENT data PATTERN "README.md" EXCLUDE)
install(DIRECTORY ${KESTRAVA_WEB_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrava/web COMPONENT data)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/assets/CREDITS.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT data)

# Each package's copyright file, where Debian looks for it.
foreach(component_package game:kestrava server:kestrava-server data:kestrava-data)
    string(REPLACE ":" ";" pair ${component_package})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
        COMPONENT ${component})
endforeach()

# cpack -G DEB makes one package per component. The library dependencies come from the binaries
# (dpkg-shlibdeps), so the server's package lists no SDL because the server links none.
set(CPACK_PACKAGE_NAME kestrava)
set(CPACK_PACKAGE_VENDOR "KESTRAVA developers")
set(CPACK_PACKAGE_CONTACT "KESTRAVA developers <kestrava@localhost>")
# CPack writes the project's summary line above every package's own description unless the
# summary is CPack's default text; each package here has a summary line of its own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server data)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(KESTRAVA_DATA_DEPENDS "kestrava-data (= ${PROJECT_VERSION})")
# The single package made before held every file that the three hold now, at the same
# version: the split packages may take those files over from it.
set(KESTRAVA_SPLIT_FROM kestrava)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME kestrava)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${KESTRAVA_DATA_DEPENDS}, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_GAME_DESCRIPTION "Two-player card duel (Simplified Chinese)\n\
KESTRAVA is a card duel for two players at one screen, against the computer or over the\n\
network. Each player hides a headquarters in a hand of five cards and tries to destroy the\n\
other's with discards, raids, supply and counters. The game is in Simplified Chinese.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kestrava-server)
# adduser makes the server's system user on install (postinst).
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "${KESTRAVA_DATA_DEPENDS}, adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_REPLACES ${KESTRAVA_SPLIT_FROM})
set(CPACK_DEBIAN_SERVER_DESCRIPTION "Match server for the KESTRAVA card duel\n\
kestrava-server hosts any number of KESTRAVA matches over WebSocket for players whose games\n\
connect to it. It has no window, sound or display and needs no graphics library. The package\n\
installs a systemd unit that runs it as the system user kestrava-server and keeps the matches\n\
in /var/lib/kestrava-server.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/cmake/deb/server/postinst
    ${CMAKE_SOURCE_DIR}/cmake/deb/server/prerm
    ${CMAKE_SOURCE_DIR}/cmake/deb/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DATA_PACKAGE_NAME kestrava-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DATA_PACKAGE_REPLACES ${KESTRAVA_SPLIT_FROM})
set(CPACK_DEBIAN_DATA_DESCRIPTION "Pictures, sounds and music of the KESTRAVA card duel\n\
The asset pack that the KESTRAVA game shows and plays and that its match server serves to\n\
web players, with the licences and credits of every file.")

# The unit goes to lib/systemd/system under the install prefix (so that `cmake --install
# --prefix P` keeps everything under P), which in a package rooted at /usr is
# /usr/lib/systemd/system; Debian 12 keeps its packages' units in /lib/systemd/system, so the
# staged tree is moved there before the package is made.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebUnitDir.cmake)
include(CPack)

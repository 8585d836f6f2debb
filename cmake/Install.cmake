# Desktop integration and the Debian package. The binaries install
# themselves (ui/, cli/); this adds the desktop entry, the icon and the
# AppStream metadata, and the package description.
set(TAGABLAGE_APP_ID org.tagablage.Tagablage)
install(FILES ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME tagablage)
set(CPACK_PACKAGE_VENDOR "Tagablage")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fotos der Speicherkarte nach Aufnahmetag ablegen")
set(CPACK_PACKAGE_DESCRIPTION
    "Tagablage kopiert die Fotos von der Speicherkarte einer Kamera schreibgeschützt in einen Ordner je Aufnahmetag, ohne je etwas zu überschreiben. tagablage-cli tut dasselbe auf der Kommandozeile.")
set(CPACK_PACKAGE_CONTACT "Tagablage <tagablage@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The Qt 6 runtime libraries and the rest come from the binaries' own links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "adwaita-icon-theme")
include(CPack)

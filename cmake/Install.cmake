# Desktop integration and the Debian package. The binaries install
# themselves (ui/, cli/); this adds the desktop entry, the icon and the
# AppStream metadata, and the package description.
set(TAGABLAGE_APP_ID org.tagablage.Tagablage)
install(FILES ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# PNG sizes beside the SVG: menus and the window's own icon loader need an
# SVG renderer for the SVG (Qt's SVG plugin is not pulled in by the
# package), a PNG they can always read. Drawn from the SVG at build time,
# so that the two never part. Only the window program has an icon.
if(TAGABLAGE_BUILD_UI)
  find_program(TAGABLAGE_RSVG_CONVERT rsvg-convert)
  if(NOT TAGABLAGE_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert (Debian: librsvg2-bin) is needed to draw the PNG icons; scripts/setup installs it")
  endif()
  set(icon_files)
  foreach(size 16 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${TAGABLAGE_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TAGABLAGE_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
              --output=${png} ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.svg
      COMMENT "Drawing the ${size}x${size} icon"
      VERBATIM)
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(tagablage_icons ALL DEPENDS ${icon_files})
endif()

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

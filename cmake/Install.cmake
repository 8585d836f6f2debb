# Desktop integration, documentation and the Debian package. The binaries
# install themselves (ui/, cli/); this adds the desktop entry, the icon, the
# AppStream metadata, the manual pages, the copyright and changelog files and
# the package description.
set(TAGABLAGE_APP_ID org.tagablage.Tagablage)
install(FILES ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# KDE Plasma offers programs for an inserted device through Solid actions.
install(FILES ${PROJECT_SOURCE_DIR}/data/solid/${TAGABLAGE_APP_ID}.card.desktop
              ${PROJECT_SOURCE_DIR}/data/solid/${TAGABLAGE_APP_ID}.camera.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/solid/actions)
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
# Software centres show the newest release listed there as the version.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/${TAGABLAGE_APP_ID}.metainfo.xml newest_release REGEX "<release " LIMIT_COUNT 1)
if(NOT newest_release MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "data/${TAGABLAGE_APP_ID}.metainfo.xml: the first <release> is not ${PROJECT_VERSION}: "
                      "add the new release at the top of <releases>")
endif()

# Debian wants a maintainer who answers mail; the project has no address
# yet, so the default is one that cannot be mistaken for a real one.
set(TAGABLAGE_MAINTAINER "Tagablage Maintainers <maintainers@tagablage.invalid>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

set(TAGABLAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tagablage)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${TAGABLAGE_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tagablage)

# gzip -n leaves out the name and time, so that two builds of one release
# give the same package.
function(tagablage_gzip input output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${input} ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

# The changelog's newest entry names the version being packaged, and its
# date is the release date the manual pages show.
set(changelog_source ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${changelog_source} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tagablage \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog begins with \"${changelog_head}\", but the project's version is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} at its top")
endif()
file(STRINGS ${changelog_source} changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*  ([^ ].*)$" "\\1" release_date "${changelog_trailer}")
execute_process(COMMAND date -d "${release_date}" +%s
                OUTPUT_VARIABLE TAGABLAGE_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_failed)
if(date_failed)
  message(FATAL_ERROR "packaging/changelog: no date in its newest entry's last line \"${changelog_trailer}\"")
endif()
execute_process(COMMAND date -u -d @${TAGABLAGE_RELEASE_EPOCH} +%F
                OUTPUT_VARIABLE TAGABLAGE_RELEASE_DAY OUTPUT_STRIP_TRAILING_WHITESPACE)

# Entries are signed by the maintainer set here, so that the address is
# written in one place only.
configure_file(${changelog_source} ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
tagablage_gzip(${PROJECT_BINARY_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
set(package_docs ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${TAGABLAGE_DOCDIR})

# Manual pages, German like the programs. tagablage-cli's is made by
# help2man from its --help, which is German whatever the locale; help2man
# needs de_DE.UTF-8 all the same, for its section names and to read the
# help's umlauts as UTF-8 (without it the page comes out garbled, in
# English headings), so the build stops rather than ship that.
find_program(TAGABLAGE_HELP2MAN help2man)
if(NOT TAGABLAGE_HELP2MAN)
  message(FATAL_ERROR "help2man (Debian: help2man) is needed to make the manual page of tagablage-cli; scripts/setup installs it")
endif()
execute_process(COMMAND env LC_ALL=de_DE.UTF-8 locale charmap
                OUTPUT_VARIABLE german_charmap OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT german_charmap STREQUAL "UTF-8")
  message(FATAL_ERROR "The locale de_DE.UTF-8 is missing; help2man needs it to write the German manual page "
                      "of tagablage-cli. scripts/setup generates it (localedef -i de_DE -f UTF-8 de_DE.UTF-8)")
endif()

set(man_dir ${PROJECT_BINARY_DIR}/man)
set(man_pages ${man_dir}/tagablage-cli.1.gz)
add_custom_command(
  OUTPUT ${man_dir}/tagablage-cli.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
  COMMAND ${CMAKE_COMMAND} -E env TAGABLAGE_CLI=$<TARGET_FILE:tagablage-cli>
          SOURCE_DATE_EPOCH=${TAGABLAGE_RELEASE_EPOCH}
          ${TAGABLAGE_HELP2MAN} --locale=de_DE.UTF-8 --no-info --section=1
          "--name=Fotos der Speicherkarte nach Aufnahmetag ablegen"
          --include=${PROJECT_SOURCE_DIR}/docs/man/tagablage-cli.h2m
          --output=${man_dir}/tagablage-cli.1 ${PROJECT_SOURCE_DIR}/docs/man/cli-help
  DEPENDS tagablage-cli ${PROJECT_SOURCE_DIR}/docs/man/cli-help ${PROJECT_SOURCE_DIR}/docs/man/tagablage-cli.h2m
  COMMENT "Making the manual page of tagablage-cli"
  VERBATIM)
tagablage_gzip(${man_dir}/tagablage-cli.1 ${man_dir}/tagablage-cli.1.gz)
if(TAGABLAGE_BUILD_UI)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/tagablage.1.in ${man_dir}/tagablage.1 @ONLY)
  tagablage_gzip(${man_dir}/tagablage.1 ${man_dir}/tagablage.1.gz)
  list(APPEND man_pages ${man_dir}/tagablage.1.gz)
endif()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(tagablage_docs ALL DEPENDS ${man_pages} ${package_docs})

set(CPACK_PACKAGE_NAME tagablage)
set(CPACK_PACKAGE_VENDOR "Tagablage")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fotos der Speicherkarte nach Aufnahmetag ablegen")
# Lines as the package tools show them, at most 72 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Tagablage kopiert die Fotos von der Speicherkarte einer Kamera
schreibgeschützt in einen Ordner je Aufnahmetag (yyyy-mm-dd), ohne je
etwas zu überschreiben. Fotos ohne lesbares Aufnahmedatum kommen in einen
eigenen Ordner; ein Datumsfilter wählt Fotos ab, bis oder von heute.

Jedes Foto bekommt seinen Namen erst, wenn es ganz auf dem Datenträger
steht, auch auf FAT32, exFAT und NTFS. Auf die Karte wird nie
geschrieben.

tagablage-cli tut dasselbe auf der Kommandozeile, auf Wunsch mit einem
JSON-Bericht für Skripte.]])
set(CPACK_PACKAGE_CONTACT "${TAGABLAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The Qt 6 runtime libraries and the rest come from the binaries' own links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "adwaita-icon-theme")
include(CPack)

# What `cmake --install build --prefix P` lays out besides the program and its pages:
#   P/share/applications/<id>.desktop            the menu entry
#   P/share/metainfo/<id>.metainfo.xml           the software-centre metadata
#   P/share/icons/hicolor/scalable/apps/<id>.svg the icon, and PNG renderings of it for the
#   P/share/icons/hicolor/NxN/apps/<id>.png      menus and docks that want bitmaps
#   P/share/man/man1/quillet.1.gz                the manual page
#   P/share/doc/quillet/{copyright,changelog.gz} what a Debian package carries for the user
set(QUILLET_ICON_SIZES 16 24 32 48 64 128 256 512)
set(QUILLET_ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/${QUILLET_APP_ID}.svg)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)

set(quillet_icon_pngs)
foreach(size ${QUILLET_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${QUILLET_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${QUILLET_ICON_SVG}
    DEPENDS ${QUILLET_ICON_SVG}
    COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
  list(APPEND quillet_icon_pngs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants the changelog and the manual page compressed, reproducibly (no name, no time
# stamp in the header).
set(quillet_compressed)
foreach(file changelog quillet.1)
  set(gz ${CMAKE_BINARY_DIR}/doc/${file}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/data/${file} > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/${file}
    COMMENT "Compressing ${file}")
  list(APPEND quillet_compressed ${gz})
endforeach()
add_custom_target(quillet_install_data ALL DEPENDS ${quillet_icon_pngs} ${quillet_compressed})

install(FILES ${PROJECT_SOURCE_DIR}/data/${QUILLET_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${QUILLET_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${QUILLET_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/doc/quillet.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DESTINATION share/doc/quillet)

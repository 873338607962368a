# The program's icon, drawn once as web/mirval.svg (the page's favicon too),
# rendered at build time into the PNG sizes of the desktop icon theme and
# into a Windows .ico. Sets, for installing and packaging:
#   MIRVAL_ICON_SVG    the drawing
#   MIRVAL_ICON_SIZES  the PNG sizes, MIRVAL_ICON_DIR/mirval-<size>.png
#   MIRVAL_ICON_ICO    MIRVAL_ICON_DIR/mirval.ico (16 to 256 pixels)
find_program(MIRVAL_RSVG_CONVERT rsvg-convert REQUIRED)  # Debian's librsvg2-bin
find_program(MIRVAL_CONVERT convert REQUIRED)            # ImageMagick

set(MIRVAL_ICON_SVG ${CMAKE_SOURCE_DIR}/web/mirval.svg)
set(MIRVAL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(MIRVAL_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(MIRVAL_ICO_SIZES 16 24 32 48 64 128 256)
set(MIRVAL_ICON_ICO ${MIRVAL_ICON_DIR}/mirval.ico)

set(mirval_icon_pngs)
foreach(size ${MIRVAL_ICON_SIZES})
  set(png ${MIRVAL_ICON_DIR}/mirval-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRVAL_ICON_DIR}
    COMMAND ${MIRVAL_RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${png} ${MIRVAL_ICON_SVG}
    DEPENDS ${MIRVAL_ICON_SVG}
    COMMENT "Rendering the icon at ${size} pixels" VERBATIM)
  list(APPEND mirval_icon_pngs ${png})
endforeach()

set(mirval_ico_inputs)
foreach(size ${MIRVAL_ICO_SIZES})
  list(APPEND mirval_ico_inputs ${MIRVAL_ICON_DIR}/mirval-${size}.png)
endforeach()
add_custom_command(OUTPUT ${MIRVAL_ICON_ICO}
  COMMAND ${MIRVAL_CONVERT} ${mirval_ico_inputs} ${MIRVAL_ICON_ICO}
  DEPENDS ${mirval_ico_inputs}
  COMMENT "Packing the Windows icon" VERBATIM)

add_custom_target(mirval_icons ALL DEPENDS ${mirval_icon_pngs} ${MIRVAL_ICON_ICO})

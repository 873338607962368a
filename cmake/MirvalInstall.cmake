# Installing the program (cmake --install build --prefix PREFIX) and its
# packages (cpack). The program folder holds the executable with the page
# and the web-view module beside it, as the build's program directory does:
# the program finds its files beside itself wherever it is installed.
#
# Linux, under PREFIX:
#   lib/mirval/              the program folder
#   bin/mirval               a link to lib/mirval/mirval
#   share/applications/      the menu entry (images and drawings, one file as %f)
#   share/icons/hicolor/     the icon at every rendered size and as SVG
#   share/metainfo/          the AppStream description
# Windows (with its build): the installation folder is the program folder
# (mirval.exe with the page beside it), packed by NSIS and as a ZIP; the icon
# is MIRVAL_ICON_ICO (cmake/MirvalIcons.cmake), the version PROJECT_VERSION.
set(MIRVAL_APP_ID org.mirval.PhotoViewer)

if(MIRVAL_HOST STREQUAL "POSIX")
  set(MIRVAL_INSTALL_PROGRAM_DIR lib/mirval)

  install(TARGETS mirval RUNTIME DESTINATION ${MIRVAL_INSTALL_PROGRAM_DIR})
  if(TARGET mirval_webview)
    install(TARGETS mirval_webview LIBRARY DESTINATION ${MIRVAL_INSTALL_PROGRAM_DIR})
  endif()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/web/ DESTINATION ${MIRVAL_INSTALL_PROGRAM_DIR})

  # A relative link, so the tree can be moved or unpacked anywhere.
  set(mirval_bin_link ${CMAKE_BINARY_DIR}/install/mirval)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
  file(CREATE_LINK ../${MIRVAL_INSTALL_PROGRAM_DIR}/mirval ${mirval_bin_link} SYMBOLIC)
  install(FILES ${mirval_bin_link} DESTINATION bin)

  install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/${MIRVAL_APP_ID}.desktop
          DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/${MIRVAL_APP_ID}.metainfo.xml
          DESTINATION share/metainfo)
  foreach(size ${MIRVAL_ICON_SIZES})
    install(FILES ${MIRVAL_ICON_DIR}/mirval-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME mirval.png)
  endforeach()
  install(FILES ${MIRVAL_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
endif()

# Packages. The Debian package's Depends are worked out from the built
# program by dpkg-shlibdeps when cpack runs (cmake/MirvalCPackOptions.cmake);
# the web-view module's libraries are only recommended, since the program
# runs without them (it shows the page in a browser app window then).
set(CPACK_PACKAGE_NAME mirval)
set(CPACK_PACKAGE_VENDOR "MIRVAL")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIRVAL Photo Viewer & Manager")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MIRVAL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "MIRVAL")
set(CPACK_STRIP_FILES ON)
if(MIRVAL_HOST STREQUAL "POSIX")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"MIRVAL lists the pictures of a folder by date, name or size and shows them,
with the preview pictures embedded in DWG, CorelDRAW and EPS/AI drawings.
It turns, mirrors and deletes pictures and sets the wallpaper. Its window is
a browser app window (Chromium) or a WebKitGTK window; its texts are Turkish.")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium")
  # Showing a file in the file manager falls back to xdg-open.
  set(MIRVAL_PACKAGE_TOOLS_RECOMMENDED "xdg-utils")
  set(MIRVAL_PACKAGE_PROGRAM $<TARGET_FILE:mirval>)
  if(TARGET mirval_webview)
    set(MIRVAL_PACKAGE_RECOMMENDED_MODULE $<TARGET_FILE:mirval_webview>)
  endif()
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/MirvalCPackOptions.cmake)
configure_file(${CMAKE_SOURCE_DIR}/cmake/MirvalCPackOptions.cmake.in
               ${CMAKE_BINARY_DIR}/MirvalCPackOptions.cmake.gen @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/MirvalCPackOptions.cmake
     INPUT ${CMAKE_BINARY_DIR}/MirvalCPackOptions.cmake.gen)
include(CPack)

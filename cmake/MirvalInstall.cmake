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

if(MIRVAL_HOST STREQUAL "WINDOWS")
  # The installation folder is the program folder.
  install(TARGETS mirval RUNTIME DESTINATION .)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/web/ DESTINATION .)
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
if(MIRVAL_HOST STREQUAL "WINDOWS")
  # The file properties: the icon and the version, through windres.
  enable_language(RC)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/mirval.rc.in ${CMAKE_BINARY_DIR}/mirval.rc @ONLY)
  target_sources(mirval PRIVATE ${CMAKE_BINARY_DIR}/mirval.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/mirval.rc PROPERTIES OBJECT_DEPENDS ${MIRVAL_ICON_ICO})

  # The installer (NSIS) and the portable copy (ZIP, the program folder as
  # it is). The NSIS fragments go in verbatim, backslashes and quotes and all.
  set(CPACK_GENERATOR NSIS ZIP)
  set(CPACK_VERBATIM_VARIABLES ON)
  # A 64-bit installer for the 64-bit program: it sees the 64-bit Program
  # Files and registry as they are (and runs where only 64-bit Wine is).
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_PACKAGE_NAME "MIRVAL")
  set(CPACK_NSIS_DISPLAY_NAME "MIRVAL Photo Viewer & Manager")
  set(CPACK_NSIS_MUI_ICON ${MIRVAL_ICON_ICO})
  set(CPACK_NSIS_MUI_UNIICON ${MIRVAL_ICON_ICO})
  set(CPACK_NSIS_INSTALLED_ICON_NAME mirval.exe)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # The Start-menu entry: mirval.exe as "MIRVAL", in the program folder.
  set(CPACK_PACKAGE_EXECUTABLES mirval MIRVAL)
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)

  # "Open with" for the extensions the listing shows, read from the one
  # list of them the program itself uses.
  file(READ ${CMAKE_SOURCE_DIR}/src/previews/image_extensions.h mirval_extensions_text)
  string(REGEX MATCH "SUPPORTED_EXTENSIONS = {[^}]*}" mirval_extensions_text "${mirval_extensions_text}")
  string(REGEX MATCHALL "\\.[a-z0-9]+" MIRVAL_OPEN_WITH_EXTENSIONS "${mirval_extensions_text}")
  list(LENGTH MIRVAL_OPEN_WITH_EXTENSIONS mirval_extension_count)
  if(mirval_extension_count LESS 10)
    message(FATAL_ERROR "SUPPORTED_EXTENSIONS not found in src/previews/image_extensions.h")
  endif()
  set(MIRVAL_PROGID MIRVAL.Picture)
  set(MIRVAL_PROGID_TEXT "MIRVAL resmi")
  set(MIRVAL_NSIS_SOURCE_DIR ${CMAKE_SOURCE_DIR}/packaging/windows)
  set(MIRVAL_NSIS_REGISTER_EXTENSIONS "")
  set(MIRVAL_NSIS_UNREGISTER_EXTENSIONS "")
  foreach(ext IN LISTS MIRVAL_OPEN_WITH_EXTENSIONS)
    string(APPEND MIRVAL_NSIS_REGISTER_EXTENSIONS
      "WriteRegNone SHCTX \"Software\\Classes\\${ext}\\OpenWithProgids\" \"${MIRVAL_PROGID}\"\n"
      "WriteRegNone SHCTX \"Software\\Classes\\Applications\\mirval.exe\\SupportedTypes\" \"${ext}\"\n")
    string(APPEND MIRVAL_NSIS_UNREGISTER_EXTENSIONS
      "DeleteRegValue SHCTX \"Software\\Classes\\${ext}\\OpenWithProgids\" \"${MIRVAL_PROGID}\"\n"
      "DeleteRegKey /ifempty SHCTX \"Software\\Classes\\${ext}\\OpenWithProgids\"\n")
  endforeach()
  foreach(part preinstall install uninstall)
    configure_file(${MIRVAL_NSIS_SOURCE_DIR}/${part}.nsh.in ${CMAKE_BINARY_DIR}/nsis/${part}.nsh @ONLY)
  endforeach()
  set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "!include \"${CMAKE_BINARY_DIR}/nsis/preinstall.nsh\"")
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include \"${CMAKE_BINARY_DIR}/nsis/install.nsh\"")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!include \"${CMAKE_BINARY_DIR}/nsis/uninstall.nsh\"")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/MirvalCPackOptions.cmake)
configure_file(${CMAKE_SOURCE_DIR}/cmake/MirvalCPackOptions.cmake.in
               ${CMAKE_BINARY_DIR}/MirvalCPackOptions.cmake.gen @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/MirvalCPackOptions.cmake
     INPUT ${CMAKE_BINARY_DIR}/MirvalCPackOptions.cmake.gen)
include(CPack)

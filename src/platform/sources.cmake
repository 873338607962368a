# The operating-system seam: the text helpers (all the preview readers need
# of it), the rules every host shares, and each host's own implementation.
mirval_sources(MIRVAL_PLATFORM_TEXT_SOURCES
  letter_case.cpp
  utf8_text.cpp)
mirval_sources(MIRVAL_PLATFORM_SOURCES
  browser_paths.cpp
  command_line.cpp
  drive_mask.cpp
  folder_walk.cpp
  local_time.cpp
  path_text.cpp
  readable_file.cpp
  status.cpp
  temporary_name.cpp
  user_folders.cpp)
list(PREPEND MIRVAL_PLATFORM_SOURCES ${MIRVAL_PLATFORM_TEXT_SOURCES})
mirval_sources(MIRVAL_PLATFORM_POSIX_SOURCES
  mounts.cpp
  posix/posix_desktop.cpp
  posix/posix_files.cpp
  posix/posix_local_time.cpp
  posix/posix_processes.cpp
  posix/posix_shell.cpp
  posix/posix_thumbnail_name.cpp
  posix/webview_module.cpp)
mirval_sources(MIRVAL_PLATFORM_WINDOWS_SOURCES
  windows/windows_desktop.cpp
  windows/windows_files.cpp
  windows/windows_local_time.cpp
  windows/windows_processes.cpp
  windows/windows_shell.cpp
  windows/windows_text.cpp
  windows/windows_thumbnail_name.cpp)
# A module of its own, loaded with dlopen on the web-view path alone.
mirval_sources(MIRVAL_PLATFORM_POSIX_WEBVIEW_SOURCES
  posix/webview_gtk.cpp)

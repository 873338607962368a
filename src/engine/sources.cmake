# MirvalEngine and its operations: the domain, with no HTTP in it.
mirval_sources(MIRVAL_ENGINE_SOURCES
  folder_entries.cpp
  folder_listing.cpp
  formatting.cpp
  image_details.cpp
  image_edits.cpp
  mirval_engine.cpp
  navigation_tree.cpp
  settings_file.cpp
  settings_place.cpp
  shell_actions.cpp)

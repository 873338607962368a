# MirvalEngine, its operations and the api_* route handlers.
mirval_sources(MIRVAL_ENGINE_SOURCES
  api_handlers.cpp
  folder_entries.cpp
  folder_listing.cpp
  image_details.cpp
  image_edits.cpp
  mirval_engine.cpp
  navigation_tree.cpp
  settings_place.cpp
  shell_actions.cpp)

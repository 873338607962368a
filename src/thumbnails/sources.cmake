# Making thumbnails: the policy and its workers, the desktop's shared cache,
# and the one table of embedded-preview readers.
mirval_sources(MIRVAL_THUMBNAILS_SOURCES
  preview_readers.cpp
  thumbnail_cache.cpp
  thumbnail_maker.cpp)

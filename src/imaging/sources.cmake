# The image-library seam and its backends: the thumbnailer and the desktop's
# shared thumbnail cache.
mirval_sources(MIRVAL_IMAGING_SOURCES
  thumbnail_cache.cpp
  vips/vips_thumbnailer.cpp)

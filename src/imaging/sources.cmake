# The image-library seam: the rules every backend shares (formats by
# content, pixel modes, orientation tags, EXIF through exiv2), the desktop's
# shared thumbnail cache, and each host's own backend.
mirval_sources(MIRVAL_IMAGING_SOURCES
  bgra_picture.cpp
  exif_tags.cpp
  orientation.cpp
  picture_format.cpp
  thumbnail_cache.cpp)
mirval_sources(MIRVAL_IMAGING_POSIX_SOURCES
  vips_image_library.cpp
  vips_thumbnails.cpp)
mirval_sources(MIRVAL_IMAGING_WINDOWS_SOURCES
  wic_image_library.cpp)

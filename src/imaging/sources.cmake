# The image-library seam: the rules every backend shares (formats by
# content, pixel modes, orientation tags, EXIF through exiv2) and each
# backend in a folder of its own (vips/ on Linux, wic/ on Windows).
mirval_sources(MIRVAL_IMAGING_SOURCES
  bgra_picture.cpp
  exif_tags.cpp
  orientation.cpp
  picture_format.cpp
  pixel_budget.cpp)
mirval_sources(MIRVAL_IMAGING_POSIX_SOURCES
  vips/vips_image_library.cpp
  vips/vips_thumbnails.cpp)
mirval_sources(MIRVAL_IMAGING_WINDOWS_SOURCES
  wic/wic_codec.cpp
  wic/wic_image_library.cpp)

# The HTTP frame: listener, routing, parameter rules, JSON text, static
# files, the image stream and the thumbnails.
mirval_sources(MIRVAL_SERVICE_SOURCES
  front_end.cpp
  http_server.cpp
  http_types.cpp
  image_stream.cpp
  json_text.cpp
  params.cpp
  pending_reply.cpp
  request_frame.cpp
  request_policy.cpp
  router.cpp
  static_files.cpp
  thumbnail_service.cpp)

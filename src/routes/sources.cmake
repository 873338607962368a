# The route table and the handlers that adapt HTTP to the engine, the
# front-end files, the image stream and the thumbnails.
mirval_sources(MIRVAL_ROUTES_SOURCES
  api_handlers.cpp
  front_end.cpp
  image_stream.cpp
  server_app.cpp
  thumbnail_route.cpp)

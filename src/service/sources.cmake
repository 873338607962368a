# The HTTP frame: listener, pending replies, request policy, routing,
# parameter rules and file replies.
mirval_sources(MIRVAL_SERVICE_SOURCES
  http_server.cpp
  http_types.cpp
  params.cpp
  pending_reply.cpp
  request_frame.cpp
  request_policy.cpp
  router.cpp
  static_files.cpp)

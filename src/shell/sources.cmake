# Start-up, the server thread, the window launch and the hand-over to a
# running program; main stands apart, in the program alone.
mirval_sources(MIRVAL_SHELL_SOURCES
  app.cpp
  hand_over.cpp)
mirval_sources(MIRVAL_SHELL_MAIN_SOURCES
  main.cpp)

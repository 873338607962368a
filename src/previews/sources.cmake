# The preview readers of drawings, CorelDRAW and PostScript files, and the
# placeholder card. They need the platform (text helpers, and files opened
# through it) and libzip.
mirval_sources(MIRVAL_PREVIEWS_SOURCES
  base64.cpp
  bitmap_header.cpp
  cdr_preview.cpp
  dwg_preview.cpp
  eps_preview.cpp
  input_file.cpp
  placeholder_card.cpp)

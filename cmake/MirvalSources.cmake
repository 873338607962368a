# mirval_sources(VAR file...): sets VAR to the files, each taken relative to
# the folder of the list file that calls it. Every source folder keeps its
# files in a sources.cmake of its own, read by the main build and the fuzz
# build alike, so the two can never disagree.
function(mirval_sources var)
  set(files)
  foreach(f ${ARGN})
    list(APPEND files ${CMAKE_CURRENT_LIST_DIR}/${f})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# Mirrors the front-end folder SOURCE into the program directory DEST.
#   cmake -DSOURCE=web -DDEST=build/app -DMANIFEST=build/front-end-files.txt -P MirrorFrontEnd.cmake
# MANIFEST lists the files the last run copied. A file listed there that
# SOURCE no longer holds is removed from DEST; files that never came from
# SOURCE (the settings, the program, its modules) are never touched.
file(GLOB_RECURSE now RELATIVE ${SOURCE} ${SOURCE}/*)
list(SORT now)
set(before)
if(EXISTS ${MANIFEST})
  file(STRINGS ${MANIFEST} before)
endif()
foreach(f ${before})
  list(FIND now ${f} at)
  if(at EQUAL -1 AND NOT f MATCHES "^(config\\.json|mirval|mirval\\.exe|mirval_webview\\.so)$")
    file(REMOVE ${DEST}/${f})
  endif()
endforeach()
foreach(f ${now})
  get_filename_component(dir ${DEST}/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${SOURCE}/${f} ${DEST}/${f} ONLY_IF_DIFFERENT)
endforeach()
string(REPLACE ";" "\n" text "${now}")
file(WRITE ${MANIFEST} "${text}\n")

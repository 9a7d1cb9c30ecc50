# Writes a man page as installed: the source with the project's version in
# its header line (.TH NAME SECTION DATE SOURCE ...), compressed as Debian
# expects (gzip -9, no name or time stamp inside, so builds are alike).
#   cmake -DSOURCE=man/veldix.1 -DOUTPUT=build/man/veldix.1.gz
#         -DVERSION=1.0 -DGZIP=/usr/bin/gzip -P cmake/man_page.cmake
file(READ ${SOURCE} text)
string(REGEX REPLACE "^\\.TH ([^ \n]+) ([^ \n]+) ([^ \n]+) (\"[^\"\n]*\"|[^ \n]+)"
       ".TH \\1 \\2 \\3 \"veldix ${VERSION}\"" stamped "${text}")
if(stamped STREQUAL text AND NOT text MATCHES "^\\.TH [^\n]*\"veldix ${VERSION}\"")
  message(FATAL_ERROR "${SOURCE}: the first line is no .TH header with a source field")
endif()
string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
file(WRITE ${plain} "${stamped}")
execute_process(COMMAND ${GZIP} -9 -n -f ${plain} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${plain}: ${failed}")
endif()

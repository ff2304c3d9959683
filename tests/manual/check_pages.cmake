# The manual pages lay out without a word from man, groff or tbl, on an 80-column terminal
# as man shows them and as lintian checks them (tables that lose cells, bad escapes and
# lines too wide all show up as warnings), and the Windows release's text of each page is
# plain text:
#
#   cmake -DPAGES_DIR=man -DMANUAL_SCRIPT=cmake/manual-pages.cmake -DWORK=... -P check_pages.cmake
#
# A machine without man prints SKIPPED (the test is then skipped); without groff or mandoc
# only the text check is skipped.
find_program(MAN man)
if(NOT MAN)
  message("SKIPPED: man is not installed (Debian's package man-db)")
  return()
endif()
set(ENV{MANWIDTH} 80)
set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANROFFSEQ} "")

file(GLOB pages "${PAGES_DIR}/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${PAGES_DIR}")
endif()
set(complaints "")
foreach(page ${pages})
  foreach(form "--warnings;-l" "--warnings;-E;UTF-8;-l;-Tutf8;-Z")
    execute_process(COMMAND "${MAN}" ${form} "${page}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR text STREQUAL "")
      string(REPLACE ";" " " shown "${form}")
      string(APPEND complaints "man ${shown} ${page} (status ${status}):\n${warnings}\n")
    endif()
  endforeach()
endforeach()
if(complaints)
  message(FATAL_ERROR "${complaints}")
endif()

find_program(GROFF groff)
find_program(MANDOC mandoc)
if(NOT GROFF OR NOT MANDOC)
  message(STATUS "the Windows text of the pages is not checked: groff or mandoc is missing")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(page ${pages})
  get_filename_component(name "${page}" NAME_WE)
  # The release's own script, which also fails on a backspace or an escape sequence.
  execute_process(COMMAND "${CMAKE_COMMAND}" -DGROFF=${GROFF} -DMANDOC=${MANDOC}
                          -DPAGE=${page} -DTEXT=${WORK}/${name}.txt -DHTML=${WORK}/${name}.html
                          -P "${MANUAL_SCRIPT}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the Windows text of ${page} is not plain text:\n${output}")
  endif()
  file(READ "${WORK}/${name}.txt" text HEX)
  # Bytes 08 (backspace) and 1b (escape) at a byte's place in the hex text.
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${text}")
  list(FIND bytes 08 backspace)
  list(FIND bytes 1b escape)
  if(text STREQUAL "" OR NOT backspace EQUAL -1 OR NOT escape EQUAL -1)
    message(FATAL_ERROR "the Windows text of ${page} holds backspaces or escape sequences")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "manual pages clean")

# Writes a manual page as plain text with CR LF line ends (TEXT) and as HTML (HTML), for the
# Windows release, which has no man command:
#
#   cmake -DGROFF=... -DMANDOC=... -DPAGE=man/sphergen.1 -DTEXT=... -DHTML=... -P manual-pages.cmake
#
# groff lays out the text as man does on a terminal, as plain text: -c keeps grotty from
# escape sequences, and -b, -o and -u from the backspaces it would otherwise overstrike
# bold, the bullets and underlining with. mandoc turns the page's tables into HTML tables.
execute_process(COMMAND ${GROFF} -t -man -Tascii -P-cbou ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "groff could not lay out ${PAGE}")
endif()
string(ASCII 8 backspace)
string(ASCII 27 escape)
string(FIND "${text}" "${backspace}" at_backspace)
string(FIND "${text}" "${escape}" at_escape)
if(NOT at_backspace EQUAL -1 OR NOT at_escape EQUAL -1)
  message(FATAL_ERROR "groff's text of ${PAGE} holds backspaces or escape sequences")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
execute_process(COMMAND ${MANDOC} -Thtml ${PAGE} OUTPUT_FILE ${HTML} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc could not turn ${PAGE} into HTML")
endif()

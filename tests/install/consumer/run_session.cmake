# Feeds the lines of REQUESTS to the server at SERVER (with ARGUMENTS, a list,
# when given) and compares its whole
# standard output, byte for byte, with EXPECTED. The server must end with
# status 0 and write nothing to standard error.
execute_process(
  COMMAND ${SERVER} ${ARGUMENTS}
  INPUT_FILE ${REQUESTS}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)

if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${SERVER} ended with ${status}\n${errors}")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "${SERVER} wrote to standard error:\n${errors}")
endif()
if(NOT output STREQUAL expected)
  # NOTICE prints the lines as they are; FATAL_ERROR would re-wrap them.
  message(NOTICE "--- expected\n${expected}--- got\n${output}---")
  message(FATAL_ERROR "${SERVER} wrote other output than ${EXPECTED}")
endif()

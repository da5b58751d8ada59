# cmake -DGENERATOR=... -DCHECKED_IN=... -DWRITTEN=... -P tables_match.cmake
# Runs the tables' generator into WRITTEN and fails unless that is CHECKED_IN byte for byte: a hand
# edit of the header, or a generator changed and not run again.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${GENERATOR} OUTPUT_FILE ${WRITTEN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WRITTEN} ${CHECKED_IN} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${CHECKED_IN} is not what its generator writes (${WRITTEN}).\n"
                      "diff -u ${CHECKED_IN} ${WRITTEN} shows how; if the generator is right:\n"
                      "  ${GENERATOR} > ${CHECKED_IN}")
endif()

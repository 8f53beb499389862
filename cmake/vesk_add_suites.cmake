# Run after a test binary is built (cmake -P): lists its tests and writes the CTest file that registers one
# test per GoogleTest suite, which runs the suite's tests together in one child process and, when they do not
# all pass there, each in a child process of its own (tests/runner/testmain.cpp).
#
# Variables: TEST_EXECUTABLE, TEST_BINARY_NAME (the label), TEST_ENVIRONMENT (the tests' environment
# variables, separated by '|'), TEST_SUITE_SECONDS (optional: "Suite=seconds" entries separated by '|', the
# time each test of that suite has instead of the runner's 300 s), CTEST_FILE (written).

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE result
                TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# The listing names a suite on a line of its own ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), then its
# tests indented by two blanks.
string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
string(REPLACE "|" ";" suite_seconds "${TEST_SUITE_SECONDS}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ")
    if(suite AND NOT line MATCHES "^  DISABLED_" AND NOT suite MATCHES "^DISABLED_|/DISABLED_")
      math(EXPR count_${suite_key} "${count_${suite_key}} + 1")
    endif()
  elseif(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" suite_key)
    set(count_${suite_key} 0)
    list(APPEND suites "${suite}")
  endif()
endforeach()

set(content "# Written by vesk_add_suites.cmake from the listing of ${TEST_EXECUTABLE}.\n")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" suite_key)
  set(count ${count_${suite_key}})
  if(count EQUAL 0)
    continue()
  endif()
  # The runner gives each test its own time (VESK_TEST_TIMEOUT, 300 s unless the suite is given more), twice
  # when a test runs again on its own; the suite's is a backstop. Larger suites are started first.
  set(seconds 300)
  set(suite_environment "${environment}")
  foreach(entry IN LISTS suite_seconds)
    if(entry MATCHES "^${suite}=([0-9]+)$")
      set(seconds ${CMAKE_MATCH_1})
      list(APPEND suite_environment "VESK_TEST_TIMEOUT=${seconds}")
    endif()
  endforeach()
  math(EXPR timeout "2 * ${seconds} * ${count} + 60")
  string(APPEND content
         "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] --vesk_grouped [==[--gtest_filter=${suite}.*]==])\n"
         "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${TEST_BINARY_NAME}]==] TIMEOUT ${timeout} COST ${count} ENVIRONMENT [==[${suite_environment}]==])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")

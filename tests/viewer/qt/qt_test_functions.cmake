# Writes a CTest file with one test per function of a QtTest program, as the
# program itself lists them (-functions), so that every function runs, passes
# and fails on its own and a failure names it.
#   TEST_EXE  the test program
#   PREFIX    the tests' names: PREFIX.function
#   OUT       the file to write
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${TEST_EXE}" -functions
                OUTPUT_VARIABLE listed RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXE} -functions failed (${rc})")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listed}")
if(NOT functions)
  message(FATAL_ERROR "${TEST_EXE} lists no test functions")
endif()
set(tests "")
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  string(APPEND tests
    "add_test([=[${PREFIX}.${function}]=] [=[${TEST_EXE}]=] [=[${function}]=])\n"
    "set_tests_properties([=[${PREFIX}.${function}]=] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
endforeach()
file(WRITE "${OUT}" "${tests}")

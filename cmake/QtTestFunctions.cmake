# Run by ctest (a test include file): one test per test function of a Qt Test executable, so
# that a failure names its function. The executable lists its functions itself (-functions),
# so a function added is a test without an edit here.
# Set before inclusion: QT_TEST_EXECUTABLE, QT_TEST_PREFIX, QT_TEST_ENVIRONMENT, QT_TEST_LABELS.
if(NOT EXISTS "${QT_TEST_EXECUTABLE}")
  add_test("${QT_TEST_PREFIX}NOT_BUILT" "${QT_TEST_EXECUTABLE}")
  return()
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${QT_TEST_EXECUTABLE}" -functions
                OUTPUT_VARIABLE qt_test_listing ERROR_VARIABLE qt_test_errors
                RESULT_VARIABLE qt_test_status)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" qt_test_functions "${qt_test_listing}")
if(NOT qt_test_status EQUAL 0 OR NOT qt_test_functions)
  # Listing failed: one test that runs the whole executable reports why.
  add_test("${QT_TEST_PREFIX}LISTING_FAILED" "${QT_TEST_EXECUTABLE}")
  set_tests_properties("${QT_TEST_PREFIX}LISTING_FAILED" PROPERTIES
                       ENVIRONMENT "${QT_TEST_ENVIRONMENT}" LABELS "${QT_TEST_LABELS}")
  return()
endif()
foreach(qt_test_function IN LISTS qt_test_functions)
  string(REPLACE "()" "" qt_test_function "${qt_test_function}")
  add_test("${QT_TEST_PREFIX}${qt_test_function}" "${QT_TEST_EXECUTABLE}" "${qt_test_function}")
  set_tests_properties("${QT_TEST_PREFIX}${qt_test_function}" PROPERTIES
                       ENVIRONMENT "${QT_TEST_ENVIRONMENT}" LABELS "${QT_TEST_LABELS}")
endforeach()

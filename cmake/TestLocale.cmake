# A locale whose time format is not the C locale's, for the tests that check that "Time: "
# lines follow the user's LC_TIME: en_US.UTF-8 (%X is "%r", 12:00:00 AM), compiled from the
# definitions of Debian's locales package into the build folder, so that it needs no locale
# installed on the machine. The tests point LOCPATH at ORVANE_TEST_LOCPATH; it is empty when
# the locale could not be made, and those tests fail saying so.
set(ORVANE_TEST_LOCPATH "")
if(NOT CMAKE_CROSSCOMPILING)
  find_program(ORVANE_LOCALEDEF localedef)
  set(locale_dir ${CMAKE_BINARY_DIR}/locale)
  if(ORVANE_LOCALEDEF AND NOT EXISTS ${locale_dir}/en_US.UTF-8/LC_TIME)
    file(MAKE_DIRECTORY ${locale_dir})
    # localedef exits 1 for warnings about the definitions, having written the locale.
    execute_process(COMMAND ${ORVANE_LOCALEDEF} -i en_US -f UTF-8 ${locale_dir}/en_US.UTF-8
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(EXISTS ${locale_dir}/en_US.UTF-8/LC_TIME)
    set(ORVANE_TEST_LOCPATH ${locale_dir})
  else()
    message(STATUS "localedef could not make en_US.UTF-8 (install locales): the locale tests fail")
  endif()
endif()

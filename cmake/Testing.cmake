# GoogleTest for both sides, the strict runner that every GoogleTest program
# goes through (scripts/testing/gtest.py), and for the Windows builds the Wine
# session that every Windows-side test runs in: a private Wine prefix in the
# build tree, a virtual display and one persistent wineserver, set up and torn
# down by a CTest fixture. The 64-bit build runs under wine64; the 32-bit
# build under the i386 Wine of an emulated chroot (scripts/emulation/setup.sh).
set(TOLLIMER_GTEST_RUNNER ${CMAKE_SOURCE_DIR}/scripts/testing/gtest.py)
# One line per test program (and the end-to-end and soak tests), which the
# test command prints after each build's tests.
set(TOLLIMER_TEST_SUMMARIES ${CMAKE_BINARY_DIR}/test-summaries)

if(WIN32)
  # Each Windows test runs in the session through the runner; an emulator set
  # from outside would run the programs some other way, unchecked.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "CMAKE_CROSSCOMPILING_EMULATOR is set (${CMAKE_CROSSCOMPILING_EMULATOR}), but the "
      "Windows tests run under Wine through scripts/testing/gtest.py. Configure without it, or with "
      "-DTOLLIMER_BUILD_TESTS=OFF.")
  endif()
  # The 32-bit Wine comes with the emulated environment, which the session
  # makes when it first starts.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT EXISTS /usr/lib/wine/wine64)
    message(FATAL_ERROR "wine64 is not installed, and the 64-bit tests run under it. Install it with "
      "scripts/deps/install-packages.sh, or configure with -DTOLLIMER_BUILD_TESTS=OFF.")
  endif()
  set(TOLLIMER_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(TOLLIMER_WINE_ARCH --i386)
  endif()
  add_test(NAME wine_session_start
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine/session.sh start ${TOLLIMER_WINE_STATE} ${TOLLIMER_WINE_ARCH})
  add_test(NAME wine_session_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine/session.sh stop ${TOLLIMER_WINE_STATE})
  # The first i386 session may have to make the emulated environment.
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 3600)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)

  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# Registers a GoogleTest program, run through the strict runner: natively, or
# under Wine in the shared session. A Windows-side program also goes into
# the bundle of test programs for Windows machines (tests/test-programs.txt,
# scripts/release/test-archive.sh).
function(tollimer_add_test target)
  set(runner ${TOLLIMER_GTEST_RUNNER} --summary ${TOLLIMER_TEST_SUMMARIES}/${target}.txt)
  if(WIN32)
    list(APPEND runner --wine ${TOLLIMER_WINE_STATE})
  endif()
  add_test(NAME ${target} COMMAND ${runner} $<TARGET_FILE:${target}> ${ARGN})
  if(WIN32)
    # One test at a time in the build's session; the tests that bring a
    # session of their own (the test archive) may run beside them.
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine_session)
    file(RELATIVE_PATH program ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/${target}${CMAKE_EXECUTABLE_SUFFIX})
    set_property(GLOBAL APPEND PROPERTY TOLLIMER_TEST_PROGRAMS ${program})
  endif()
endfunction()

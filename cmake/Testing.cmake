# GoogleTest for both sides, and for the Windows build the wine session that
# every Windows-side test runs in: a private Wine prefix in the build tree, a
# virtual display and one persistent wineserver, set up and torn down by a
# CTest fixture. The 64-bit build runs under wine64; the 32-bit build under
# the i386 Wine of an emulated chroot (scripts/emulation/setup.sh).
if(WIN32)
  # Every test program runs through the strict runner, which counts its
  # cases and its exit code (scripts/wine/gtest.sh).
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND (CMAKE_SIZEOF_VOID_P EQUAL 4 OR EXISTS /usr/lib/wine/wine64))
    set(TOLLIMER_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine/gtest.sh ${TOLLIMER_WINE_STATE})
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

if(WIN32 AND TOLLIMER_WINE_STATE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(TOLLIMER_WINE_ARCH --i386)
  endif()
  add_test(NAME wine_session_start
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine/session.sh start ${TOLLIMER_WINE_STATE} ${TOLLIMER_WINE_ARCH})
  add_test(NAME wine_session_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine/session.sh stop ${TOLLIMER_WINE_STATE})
  # The first i386 session may have to make the emulated environment.
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 3600)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# Registers a test program; on the Windows side it runs under wine64 in the
# shared session (CMake puts the emulator in front of the program), and it
# goes into the bundle of test programs for Windows machines
# (tests/test-programs.txt, scripts/release/test-archive.sh).
function(tollimer_add_test target)
  add_test(NAME ${target} COMMAND ${target} ${ARGN})
  if(WIN32 AND TOLLIMER_WINE_STATE)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  if(WIN32)
    file(RELATIVE_PATH program ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/${target}${CMAKE_EXECUTABLE_SUFFIX})
    set_property(GLOBAL APPEND PROPERTY TOLLIMER_TEST_PROGRAMS ${program})
  endif()
endfunction()

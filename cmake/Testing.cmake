# GoogleTest for both sides, and for the Windows build the wine session that
# every Windows-side test runs in: a private Wine prefix in the build tree, a
# virtual display and one persistent wineserver, set up and torn down by a
# CTest fixture. The 64-bit build runs under wine64; the 32-bit build under
# the i386 Wine of an emulated chroot (scripts/i386-setup.sh).
if(WIN32)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(TOLLIMER_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/i386-gtest.sh ${TOLLIMER_WINE_STATE})
  elseif(NOT CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS /usr/lib/wine/wine64)
    set(TOLLIMER_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-exec.sh ${TOLLIMER_WINE_STATE})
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
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh start ${TOLLIMER_WINE_STATE} ${TOLLIMER_WINE_ARCH})
  add_test(NAME wine_session_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh stop ${TOLLIMER_WINE_STATE})
  # The first i386 session may have to make the emulated environment.
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 3600)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# Registers a test program; on the Windows side it runs under wine64 in the
# shared session (CMake puts the emulator in front of the program).
function(tollimer_add_test target)
  add_test(NAME ${target} COMMAND ${target} ${ARGN})
  if(WIN32 AND TOLLIMER_WINE_STATE)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# Leaves cases of a test program out under the i386 emulation, with the
# reason printed (scripts/i386-gtest.sh): PATTERNS as GoogleTest patterns
# joined by ':'.
function(tollimer_skip_under_i386_emulation target patterns reason)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT
      "TOLLIMER_I386_SKIP=${patterns}" "TOLLIMER_I386_SKIP_REASON=${reason}")
  endif()
endfunction()

# Every case that serves from the in-process loopback server of tests/web:
# under qemu 7.2 the test process dies when that server's thread ends (Wine
# reports a failed read or write to the wineserver from the thread's exit),
# where the 64-bit twin never does. The 32-bit program's fetches are checked
# by the end-to-end session, whose fake services run in their own process.
set(TOLLIMER_LOOPBACK_SERVER_UNDER_I386
  "under qemu's i386 emulation the test process dies when the in-process loopback server's thread ends")

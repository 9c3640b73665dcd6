set(CMAKE_C_COMPILER ${TOLLIMER_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLLIMER_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLLIMER_TRIPLE}-windres)
# libpng and libjpeg (and, for the 32-bit program, zlib) are built into
# build/deps/<triple> by scripts/deps/build-deps.sh; they come before the
# toolchain's own, so that its zlib is taken only where none was built.
# (TOLLIMER_DEPS_PREFIX chooses others, such as the unhardened ones that
# bench/hardening-cost.sh measures against.)
if(NOT TOLLIMER_DEPS_PREFIX)
  get_filename_component(TOLLIMER_DEPS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/deps/${TOLLIMER_TRIPLE}" ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH ${TOLLIMER_DEPS_PREFIX} /usr/${TOLLIMER_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A Windows system has none of the toolchain's runtime DLLs: link them in.
# No time stamp in the program's header: two builds of one commit give the
# same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections -Wl,--no-insert-timestamp")
# With --gc-sections the link keeps only the functions and data that the
# program reaches; the release program stays small.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

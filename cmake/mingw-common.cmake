set(CMAKE_C_COMPILER ${TOLLIMER_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLLIMER_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLLIMER_TRIPLE}-windres)
# libpng and libjpeg are built into build/deps/<triple> by scripts/build-deps.sh.
get_filename_component(TOLLIMER_DEPS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/deps/${TOLLIMER_TRIPLE}" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLLIMER_TRIPLE} ${TOLLIMER_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A Windows system has none of the toolchain's runtime DLLs: link them in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")
# With --gc-sections the link keeps only the functions and data that the
# program reaches; the release program stays small.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

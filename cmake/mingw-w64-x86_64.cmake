# Cross-compiling for Windows x64 with Debian's MinGW-w64 (posix threads
# variant, so that std::thread and std::mutex work). Everything is linked
# statically: the program needs no compiler DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and build steps that run a Windows program run it under Wine,
# through a wrapper that keeps the test's output from processes it leaves
# behind (tests/wine_run.sh).
find_program(TANDREL_WINE NAMES wine wine64)
if(TANDREL_WINE)
    get_filename_component(TANDREL_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
    set(TANDREL_TEST_WRAPPER bash ${TANDREL_SOURCE_ROOT}/tests/wine_run.sh)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TANDREL_TEST_WRAPPER} ${TANDREL_WINE})
endif()

# Cross-building the Windows console game on Debian with mingw-w64's posix
# compilers (g++-mingw-w64-x86-64-posix). The tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -O2: at -O3, mingw's GCC 12 warns of a memcpy overlap inside std::string
# that cannot happen (-Wrestrict), and warnings are errors here.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Release flags")

# Static: the exe then needs no DLL beyond the system's (KERNEL32, USER32, WINMM,
# msvcrt).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Debian puts no wine64 on PATH; the prefix comes from scripts/wine-env.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

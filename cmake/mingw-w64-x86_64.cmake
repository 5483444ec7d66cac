# Cross build of 64-bit (x86-64) Windows programs and DLLs with Debian's
# mingw-w64 toolchain (package g++-mingw-w64-x86-64-win32), for the callers
# that only load x86-64 DLLs, such as 64-bit Python.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The C and C++ run-time libraries go into the executables, which then need no
# DLL beyond the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Cross build for 64-bit Windows with mingw-w64 (posix thread model, so std::thread works).
# Executables are linked statically so that they import only system DLLs, and run under Wine
# wherever CMake or CTest needs to run one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MARKHAUL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MARKHAUL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MARKHAUL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MARKHAUL_MINGW_TRIPLE}-windres)

# Libraries, headers and packages from the mingw sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MARKHAUL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static-libgcc/-static-libstdc++ alone would still import libwinpthread-1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

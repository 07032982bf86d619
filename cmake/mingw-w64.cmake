# Cross-building for Windows x86-64 with clang and lld for the mingw-w64
# target, on mingw-w64's headers and run time and the C++ library of its GCC
# (posix threads); lld writes the PDBs of the shipped binaries
# (cmake/Package.cmake). Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVISTO_MINGW_ROOT /usr/x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_SYSROOT ${ORVISTO_MINGW_ROOT})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Clang does not find the C++ library of Debian's mingw-w64 GCC by itself
# (its folder is named "12-posix", no version clang reads): the folder
# comes from the GCC driver, and the library's headers are named here.
execute_process(COMMAND x86_64-w64-mingw32-g++-posix -print-libgcc-file-name
  OUTPUT_VARIABLE ORVISTO_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(ORVISTO_GCC_DIR ${ORVISTO_LIBGCC} DIRECTORY)
set(cxx_headers ${ORVISTO_GCC_DIR}/include/c++)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
  ${cxx_headers} ${cxx_headers}/x86_64-w64-mingw32 ${cxx_headers}/backward)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -L${ORVISTO_GCC_DIR}")
endforeach()
# The GCC driver adds the threads library of its posix flavour by itself.
set(CMAKE_C_STANDARD_LIBRARIES "-lwinpthread")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lwinpthread")

set(CMAKE_FIND_ROOT_PATH ${ORVISTO_MINGW_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)

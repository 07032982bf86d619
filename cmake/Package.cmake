# What ships and how a host finds it: the MSVC import library and the split
# debug information, made by every build of the binaries, and the install
# tree (bin/, lib/, include/, a CMake package and a pkg-config file).

# The import library for MSVC hosts, made from the same .def whenever the DLL
# is linked, so that no build of the DLL leaves it out. dlltool names its
# members and symbols after the output path, so it runs beside the output
# and is given the bare file name: the library holds no build folder.
find_program(DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
add_custom_command(TARGET Orvisto POST_BUILD
  COMMAND ${DLLTOOL} -m i386:x86-64 -d ${CMAKE_SOURCE_DIR}/DLL/Orvisto.def
          -D Orvisto.dll -t Orvisto_lib -l Orvisto.lib
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/lib
  BYPRODUCTS ${CMAKE_BINARY_DIR}/lib/Orvisto.lib VERBATIM)

# orvisto_split_debug(TARGET FILE): moves the debug information of TARGET,
# linked as bin/FILE, into bin/FILE.debug and leaves a link to that file in
# the binary, where debuggers look for it. Runs in bin/ so that the link
# names the bare file. objcopy stamps the time of its run into both files;
# the stamp goes back to 0, the link's own, before the link's checksum of
# the debug file is taken.
find_program(OBJCOPY x86_64-w64-mingw32-objcopy REQUIRED)
function(orvisto_split_debug target file)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/zero-pe-timestamp.py ${file}.debug
    COMMAND ${OBJCOPY} --strip-debug --add-gnu-debuglink=${file}.debug ${file}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/zero-pe-timestamp.py ${file}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    BYPRODUCTS ${CMAKE_BINARY_DIR}/bin/${file}.debug VERBATIM)
endfunction()
orvisto_split_debug(Orvisto Orvisto.dll)
orvisto_split_debug(orvisto orvisto.exe)

# The shipped binaries are the same bytes whichever folders built them:
# __FILE__ (the script engine's error sites) and the debug information name
# sources from the top of the tree and the build folder as "." (the build
# folder may sit inside the tree; the later, longer map wins for it), and the
# links write no time stamp.
foreach(target duktape orvisto_core orvisto_win Orvisto orvisto)
  target_compile_options(${target} PRIVATE -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
    -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
endforeach()
foreach(target Orvisto orvisto)
  target_link_options(${target} PRIVATE ${ORVISTO_NO_TIMESTAMP})
endforeach()

install(TARGETS Orvisto orvisto RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_BINARY_DIR}/bin/Orvisto.dll.debug ${CMAKE_BINARY_DIR}/bin/orvisto.exe.debug
  ${CMAKE_BINARY_DIR}/bin/KesvarMessages.dll DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/lib/Orvisto.lib DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/include/Orvisto.h DESTINATION include)

# The CMake package and the pkg-config file find everything relative to
# where they are installed, so the tree can be moved or copied as it is.
include(CMakePackageConfigHelpers)
set(ORVISTO_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_SOURCE_DIR}/cmake/OrvistoConfig.cmake.in
  ${ORVISTO_PACKAGE_DIR}/OrvistoConfig.cmake @ONLY)
# A new major version is a new interface; 32-bit hosts are refused.
write_basic_package_version_file(${ORVISTO_PACKAGE_DIR}/OrvistoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(${CMAKE_SOURCE_DIR}/cmake/orvisto.pc.in ${ORVISTO_PACKAGE_DIR}/orvisto.pc @ONLY)
install(FILES ${ORVISTO_PACKAGE_DIR}/OrvistoConfig.cmake
  ${ORVISTO_PACKAGE_DIR}/OrvistoConfigVersion.cmake DESTINATION lib/cmake/Orvisto)
install(FILES ${ORVISTO_PACKAGE_DIR}/orvisto.pc DESTINATION lib/pkgconfig)

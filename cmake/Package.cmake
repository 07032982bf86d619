# What ships and how a host finds it: the MSVC import library and the PDBs,
# made by every build of the binaries, and the install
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

# orvisto_pdb(TARGET FILE): the CodeView debug information of TARGET, linked
# as bin/FILE, goes into bin/FILE.pdb, which Windows debuggers read; the
# binary names that file without a folder, so a debugger looks for it beside
# the binary and on its symbol path. The PDB names the sources and objects
# under one fixed folder instead of the build's own. The linker keeps the
# DWARF that the mingw-w64 run-time archives bring in as sections of the
# binary; they go after the link, which leaves the binary's record of its
# PDB as it is.
set(ORVISTO_PDB_ROOT C:/orvisto)
find_program(LLVM_OBJCOPY llvm-objcopy REQUIRED)
function(orvisto_pdb target file)
  target_link_options(${target} PRIVATE -Wl,--pdb=${CMAKE_BINARY_DIR}/bin/${file}.pdb
    -Wl,--Xlink=-pdbaltpath:${file}.pdb -Wl,--Xlink=-pdbsourcepath:${ORVISTO_PDB_ROOT})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${LLVM_OBJCOPY} --strip-debug ${CMAKE_BINARY_DIR}/bin/${file}
    BYPRODUCTS ${CMAKE_BINARY_DIR}/bin/${file}.pdb VERBATIM)
endfunction()
orvisto_pdb(Orvisto Orvisto.dll)
orvisto_pdb(orvisto orvisto.exe)

# What goes into the shipped binaries: every archive and the two links.
set(ORVISTO_SHIPPED_TARGETS duktape orvisto_core orvisto_transport orvisto_road orvisto_operations
  orvisto_hooks_win Orvisto orvisto)

# Everything in the shipped binaries has its debug information as CodeView,
# the form a PDB holds.
foreach(target IN LISTS ORVISTO_SHIPPED_TARGETS)
  target_compile_options(${target} PRIVATE -gcodeview)
endforeach()

# The shipped binaries are the same bytes whichever folders built them:
# __FILE__ (the script engine's error sites) and the debug information name
# sources from the top of the tree, and the links write no time stamp.
# Their commands, which the debug information records whole, name both
# folders only relatively (cmake/folder-free-command.sh).
file(CREATE_LINK ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/orvisto-source SYMBOLIC)
set(ORVISTO_FOLDER_FREE ${CMAKE_SOURCE_DIR}/cmake/folder-free-command.sh ${CMAKE_SOURCE_DIR}
  ${CMAKE_BINARY_DIR})
foreach(target IN LISTS ORVISTO_SHIPPED_TARGETS)
  target_compile_options(${target} PRIVATE -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
  set_target_properties(${target} PROPERTIES C_COMPILER_LAUNCHER "${ORVISTO_FOLDER_FREE}"
    CXX_COMPILER_LAUNCHER "${ORVISTO_FOLDER_FREE}" CXX_LINKER_LAUNCHER "${ORVISTO_FOLDER_FREE}")
endforeach()
foreach(target Orvisto orvisto)
  target_link_options(${target} PRIVATE ${ORVISTO_NO_TIMESTAMP})
endforeach()

install(TARGETS Orvisto orvisto RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_BINARY_DIR}/bin/Orvisto.dll.pdb ${CMAKE_BINARY_DIR}/bin/orvisto.exe.pdb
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

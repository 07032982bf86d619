# Tests of what ships: a host in C through the header's C view, a host
# project built against the installed tree, the README's examples, what the
# header lets host compilers do, hosts of other compilers and packings, and
# the PDBs beside the binaries.

# Strict C, linked with the import library as a C host is.
add_executable(c_host ${CMAKE_SOURCE_DIR}/tests/c_host/c_host.c)
set_target_properties(c_host PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(c_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_compile_options(c_host PRIVATE -Wall -Wextra -pedantic -Werror)
target_link_libraries(c_host PRIVATE Orvisto)
target_link_options(c_host PRIVATE -static)
add_test(NAME win.c_host COMMAND c_host WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(win.c_host PROPERTIES FIXTURES_REQUIRED "wine;peer_ca;peer_tcp"
  ENVIRONMENT "${ORVISTO_TEST_ENV}" TIMEOUT 300)

add_test(NAME win.package
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(win.package PROPERTIES FIXTURES_REQUIRED wine
  ENVIRONMENT "${ORVISTO_TEST_ENV}" TIMEOUT 600)

add_test(NAME win.readme_examples
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/readme_examples.sh ${CMAKE_SOURCE_DIR}
          ${CMAKE_BINARY_DIR})

add_test(NAME win.header COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/header_test.sh ${CMAKE_SOURCE_DIR})

add_test(NAME win.pdb_symbols
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/pdb_symbols.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

include(${CMAKE_SOURCE_DIR}/cmake/HostAbiTests.cmake)

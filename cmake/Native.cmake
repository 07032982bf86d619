# Native unit tests of the platform-free core, under ASan and UBSan.
find_package(Threads REQUIRED)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The transport below the road, scripted (tests/support/ScriptedExchange.h):
# the exchange answers and the SSPI packages step as the tests' tables say.
add_library(orvisto_scripted_transport STATIC ${CMAKE_SOURCE_DIR}/tests/support/ScriptedExchange.cpp)
orvisto_own_sources(orvisto_scripted_transport)
target_link_libraries(orvisto_scripted_transport PUBLIC orvisto_core)

# The other platform-free test helpers (tests/support/) go in whole. The
# response judge belongs to the transport, above the file writer; its test
# stands in for the writer, so the judge is built into the tests here.
file(GLOB ORVISTO_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
file(GLOB ORVISTO_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
list(REMOVE_ITEM ORVISTO_TEST_SUPPORT ${CMAKE_SOURCE_DIR}/tests/support/ScriptedExchange.cpp)
add_executable(orvisto_unit_tests ${ORVISTO_UNIT_TESTS} ${ORVISTO_TEST_SUPPORT}
  ${CMAKE_SOURCE_DIR}/http/ResponseJudge.cpp)
orvisto_own_sources(orvisto_unit_tests)
target_link_libraries(orvisto_unit_tests PRIVATE orvisto_road GTest::gtest_main Threads::Threads)
target_include_directories(orvisto_unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(orvisto_unit_tests PRIVATE
  ORVISTO_TEST_PAC="${CMAKE_SOURCE_DIR}/tests/pac")
gtest_discover_tests(orvisto_unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

# The platform line: a file of the library that names a system's headers
# is that system's half by name, and no other file asks which system it is
# on; the second test shows the checker naming each kind of break.
add_test(NAME platform_line COMMAND bash ${CMAKE_SOURCE_DIR}/tests/platform_line.sh ${CMAKE_SOURCE_DIR})
add_test(NAME platform_line.checker COMMAND bash ${CMAKE_SOURCE_DIR}/tests/platform_line.sh --self-test)

# The archives in layer order: core, scripted transport, road. The second
# test shows the checker seeing a lower archive that calls up.
find_program(LLVM_NM llvm-nm REQUIRED)
add_test(NAME archive_layers
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/archive_layers.sh ${LLVM_NM}
          $<TARGET_FILE:orvisto_core> $<TARGET_FILE:orvisto_scripted_transport>
          $<TARGET_FILE:orvisto_road>)
add_test(NAME archive_layers.checker
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/archive_layers.sh --self-test ${LLVM_NM} ${CMAKE_C_COMPILER})

# The message catalogue (docs/MESSAGES.md) lists every text of
# Common/Messages.cpp with the same words, and no other; the second test
# shows the checker telling agreement from each kind of drift.
add_test(NAME message_catalogue
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/docs/message_catalogue.py ${CMAKE_SOURCE_DIR})
add_test(NAME message_catalogue.checker
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/docs/message_catalogue.py --self-test)

# Benchmarks (not tests): each bench/native_*.cpp is a Linux program.
file(GLOB ORVISTO_NATIVE_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/native_*.cpp)
foreach(src IN LISTS ORVISTO_NATIVE_BENCHES)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  orvisto_own_sources(${name})
  target_link_libraries(${name} PRIVATE orvisto_core)
endforeach()

# libFuzzer targets (clang): each fuzz/*.cpp is one target over the parsers.
# The test suite runs each for a fixed number of inputs.
add_library(orvisto_parsers STATIC ${ORVISTO_PARSER_SOURCES})
target_include_directories(orvisto_parsers PUBLIC ${ORVISTO_INCLUDE_DIRS})
set(FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g -O1)
target_compile_options(orvisto_parsers PRIVATE ${FUZZ_FLAGS})

set(ORVISTO_FUZZ_RUNS 20000 CACHE STRING "Inputs each fuzz target runs in the test suite")
file(GLOB ORVISTO_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(src IN LISTS ORVISTO_FUZZERS)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE orvisto_parsers)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -g -O1)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  add_test(NAME fuzz.${name} COMMAND ${name} -runs=${ORVISTO_FUZZ_RUNS} -seed=1 -max_len=4096)
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
endforeach()

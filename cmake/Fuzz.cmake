# libFuzzer targets (clang): each fuzz/*.cpp is one target. The test suite
# runs each for a fixed number of inputs, starting from its committed seed
# corpus in fuzz/corpus/<target>; scripts/fuzz-long runs them for long.
set(FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g -O1)

# Fuzzing builds shrink the first memory block of the response assembly and
# of a TCP frame, so that inputs of a few kilobytes reach the growth.
set(ORVISTO_FUZZ_FIRST_BLOCK 64)

add_library(orvisto_parsers STATIC ${ORVISTO_PARSER_SOURCES})
target_include_directories(orvisto_parsers PUBLIC ${ORVISTO_INCLUDE_DIRS})
target_compile_options(orvisto_parsers PRIVATE ${FUZZ_FLAGS})
target_compile_definitions(orvisto_parsers PUBLIC
  ORVISTO_RESPONSE_FIRST_BLOCK=${ORVISTO_FUZZ_FIRST_BLOCK})

include(${CMAKE_SOURCE_DIR}/cmake/Cp1251Messages.cmake)

# The PAC engine, with the same changes as the library's copy, instrumented
# for coverage and AddressSanitizer so that the fuzzer sees its branches and
# its memory errors. Not for UndefinedBehaviorSanitizer: the engine does
# pointer arithmetic on null as a matter of course (a zero offset added to an
# empty property table), which is harmless with the compilers it supports
# and would stop every run.
include(${CMAKE_SOURCE_DIR}/cmake/Duktape.cmake)
target_compile_options(duktape PRIVATE -fsanitize=fuzzer-no-link,address -g -O1)

# The rest of the platform-free core that the targets take. Names resolve
# through a fixed table (fuzz/support/FuzzResolver.cpp): scripts from the
# fuzzer never reach a name server.
add_library(orvisto_fuzz_core STATIC
  ${ORVISTO_CP1251_MESSAGES}
  Common/ProxyList.cpp proxy/SplitUrl.cpp Common/HostField.cpp
  diagnostics/ReportText.cpp Common/ErrorText.cpp Common/TextCut.cpp
  Common/JSInterpreter/PacEvaluator.cpp Common/JSInterpreter/PacFunctions.cpp Common/JSInterpreter/PacArguments.cpp Common/JSInterpreter/DottedAddress.cpp
  Common/JSInterpreter/ShellMatch.cpp Common/JSInterpreter/PacAnswer.cpp
  Common/JSInterpreter/PacSandbox.cpp Common/JSInterpreter/FloatControlPosix.cpp
  Common/JSInterpreter/PacTimeFunctions.cpp Common/JSInterpreter/PacAddressFunctions.cpp
  Common/StackBoundsPosix.cpp Common/BrokenDownTimePosix.cpp
  fuzz/support/FuzzResolver.cpp
  tcp/FramePayload.cpp)
target_include_directories(orvisto_fuzz_core PUBLIC ${ORVISTO_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/fuzz/support)
target_compile_options(orvisto_fuzz_core PRIVATE ${FUZZ_FLAGS})
target_compile_definitions(orvisto_fuzz_core PRIVATE
  ORVISTO_FRAME_FIRST_BLOCK=${ORVISTO_FUZZ_FIRST_BLOCK})
target_link_libraries(orvisto_fuzz_core PUBLIC orvisto_parsers duktape)
target_sources(orvisto_fuzz_core PRIVATE proxy/AuthorizationHeader.cpp)

# Inputs each target runs in the test suite. fuzz/options/<target> holds a
# target's own libFuzzer options, one a line: a target whose inputs cost more
# (a whole script evaluation each) names a smaller -runs there, and it wins,
# coming later.
set(ORVISTO_FUZZ_RUNS 20000 CACHE STRING "Inputs each fuzz target runs in the test suite")
file(GLOB ORVISTO_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(src IN LISTS ORVISTO_FUZZERS)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_definitions(${name} PRIVATE ORVISTO_FUZZ_FIRST_BLOCK=${ORVISTO_FUZZ_FIRST_BLOCK})
  target_link_libraries(${name} PRIVATE orvisto_fuzz_core)
  # The plain encoders the tests check the credential mask with.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -g -O1)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)

  # New inputs go to a scratch folder emptied before each pass; the committed
  # corpus is only read.
  set(scratch ${CMAKE_BINARY_DIR}/fuzz-scratch/${name})
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  set(options -runs=${ORVISTO_FUZZ_RUNS} -seed=1 -max_len=4096
    -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-crashes/${name}-)
  if(EXISTS ${CMAKE_SOURCE_DIR}/fuzz/dict/${name}.dict)
    list(APPEND options -dict=${CMAKE_SOURCE_DIR}/fuzz/dict/${name}.dict)
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/fuzz/options/${name})
    file(STRINGS ${CMAKE_SOURCE_DIR}/fuzz/options/${name} own_options)
    list(APPEND options ${own_options})
  endif()
  list(JOIN options " " options_text)
  add_test(NAME fuzz.${name}
    COMMAND sh -c "rm -rf '${scratch}' && mkdir -p '${scratch}' '${CMAKE_BINARY_DIR}/fuzz-crashes' && exec \"$0\" ${options_text} '${scratch}' '${corpus}'"
      $<TARGET_FILE:${name}>)
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
endforeach()

# Tests that run under Wine. Every tests/win/<Name>Test.cpp is one test
# program, the test win.<Name>, linked with the library's objects (for
# routines below the connector) and run with Orvisto.dll beside it (for the
# connector as hosts see it).
# A line "// peers: a b" in a test file makes its test need the loopback
# peers tests/peers/a.sh and tests/peers/b.sh, started once per run.

set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(ORVISTO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# Squid drops to an unprivileged user that must reach its own folders, and a
# clone may sit below a folder only root can enter (/root): the peers work in
# a folder of their own under /tmp, one per build folder.
string(MD5 ORVISTO_BUILD_HASH "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${ORVISTO_BUILD_HASH}" 0 10 ORVISTO_BUILD_HASH)
set(ORVISTO_PEERS_DIR /tmp/orvisto-peers-${ORVISTO_BUILD_HASH})
set(ORVISTO_TEST_ENV
  WINEPREFIX=${ORVISTO_WINEPREFIX} WINEDEBUG=-all
  ORVISTO_PEERS_DIR=${ORVISTO_PEERS_DIR} ORVISTO_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  ORVISTO_BIN_DIR=${CMAKE_BINARY_DIR}/bin
  # Wine's Kerberos reads these from the Unix environment the program starts
  # with; the squidauth peers make the realm's configuration and a ticket.
  KRB5_CONFIG=${ORVISTO_PEERS_DIR}/squidauth/krb5.conf
  KRB5CCNAME=FILE:${ORVISTO_PEERS_DIR}/squidauth/ccache)

# The Wine prefix: made once, its wineserver kept up for the whole run.
add_test(NAME wine.start COMMAND bash ${CMAKE_SOURCE_DIR}/tests/peers/wine.sh start ${ORVISTO_WINEPREFIX})
add_test(NAME wine.stop COMMAND bash ${CMAKE_SOURCE_DIR}/tests/peers/wine.sh stop ${ORVISTO_WINEPREFIX})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# Loopback peers.
file(GLOB ORVISTO_PEERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/peers/*.sh)
foreach(script IN LISTS ORVISTO_PEERS)
  get_filename_component(peer ${script} NAME_WE)
  if(peer STREQUAL "wine" OR peer STREQUAL "lib")
    continue()
  endif()
  add_test(NAME peer.${peer}.start COMMAND bash ${script} start ${ORVISTO_PEERS_DIR}/${peer})
  add_test(NAME peer.${peer}.stop COMMAND bash ${script} stop ${ORVISTO_PEERS_DIR}/${peer})
  set_tests_properties(peer.${peer}.start PROPERTIES FIXTURES_SETUP peer_${peer} TIMEOUT 300
    ENVIRONMENT "${ORVISTO_TEST_ENV}")
  set_tests_properties(peer.${peer}.stop PROPERTIES FIXTURES_CLEANUP peer_${peer} TIMEOUT 60
    ENVIRONMENT "${ORVISTO_TEST_ENV}")
endforeach()

# The test helpers: the platform-free ones of tests/support/ but the scripted
# stand-ins, whose place the real Windows files take here, and the Windows
# ones of tests/support/win/.
file(GLOB ORVISTO_WIN_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/win/*.cpp)
list(REMOVE_ITEM ORVISTO_WIN_SUPPORT ${CMAKE_SOURCE_DIR}/tests/support/ScriptedExchange.cpp)
add_library(orvisto_win_test_support STATIC ${ORVISTO_WIN_SUPPORT})
orvisto_own_sources(orvisto_win_test_support)
target_include_directories(orvisto_win_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support
  ${CMAKE_SOURCE_DIR}/tests/support/win)
target_link_libraries(orvisto_win_test_support PUBLIC orvisto_hooks_win orvisto_operations GTest::gtest dbghelp)

file(GLOB ORVISTO_WIN_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*Test.cpp)
# The IPv6 roads' program runs through a script of its own, below.
list(REMOVE_ITEM ORVISTO_WIN_TESTS ${CMAKE_SOURCE_DIR}/tests/win/Ipv6RoadTest.cpp)
foreach(src IN LISTS ORVISTO_WIN_TESTS)
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "Test$" "" test ${name})
  add_executable(${name} ${src})
  orvisto_own_sources(${name})
  target_link_libraries(${name} PRIVATE orvisto_win_test_support GTest::gtest_main)
  target_link_options(${name} PRIVATE ${ORVISTO_STATIC_RUNTIME})
  add_dependencies(${name} Orvisto KesvarMessages orvisto)
  add_test(NAME win.${test}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/gtest-run.sh $<TARGET_FILE:${name}> --gtest_brief=1
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(fixtures wine)
  file(STRINGS ${src} peer_lines REGEX "^// peers:")
  foreach(line IN LISTS peer_lines)
    string(REGEX REPLACE "^// peers:[ ]*" "" line "${line}")
    string(REPLACE " " ";" line_peers "${line}")
    foreach(peer IN LISTS line_peers)
      if(peer)
        list(APPEND fixtures peer_${peer})
      endif()
    endforeach()
  endforeach()
  # The longest program takes under a minute; a limit well above that ends a
  # program left waiting on a wineserver that went away, for its second run.
  set_tests_properties(win.${test} PROPERTIES FIXTURES_REQUIRED "${fixtures}"
    ENVIRONMENT "${ORVISTO_TEST_ENV}" TIMEOUT 150)
endforeach()

# The IPv6 roads run in a network namespace of their own, with a Wine prefix
# of their own (ipv6_road.sh says why); skipped where no namespace with IPv6
# can be made.
add_executable(Ipv6RoadTest ${CMAKE_SOURCE_DIR}/tests/win/Ipv6RoadTest.cpp)
orvisto_own_sources(Ipv6RoadTest)
target_link_libraries(Ipv6RoadTest PRIVATE orvisto_win_test_support GTest::gtest_main)
target_link_options(Ipv6RoadTest PRIVATE ${ORVISTO_STATIC_RUNTIME})
add_dependencies(Ipv6RoadTest Orvisto KesvarMessages orvisto)
add_test(NAME win.ipv6_road
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/ipv6_road.sh ${CMAKE_BINARY_DIR}/bin
          ${CMAKE_BINARY_DIR}/wineprefix-ipv6)
set_tests_properties(win.ipv6_road PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${ORVISTO_TEST_ENV}")

add_test(NAME win.eventlog_channel
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/eventlog_channel.sh ${CMAKE_BINARY_DIR}/bin
          ${CMAKE_SOURCE_DIR}/scripts/wine-run)
set_tests_properties(win.eventlog_channel PROPERTIES FIXTURES_REQUIRED wine
  ENVIRONMENT "${ORVISTO_TEST_ENV}" TIMEOUT 120)

add_test(NAME win.dll_image COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/dll_image.sh ${CMAKE_BINARY_DIR})

# The host benchmark in its short form: small bodies, one pair of runs, every
# side's bytes checked; its figures are printed and judge nothing.
target_link_libraries(win_host_bench PRIVATE winhttp)
add_test(NAME win.bench_smoke
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/bench --smoke --here --no-build --build ${CMAKE_BINARY_DIR})
set_tests_properties(win.bench_smoke PROPERTIES FIXTURES_REQUIRED wine
  ENVIRONMENT "${ORVISTO_TEST_ENV}" TIMEOUT 600)

# The event texts under a code page other than the library's, and under the
# library's own: Wine takes a process's ANSI code page from its Unix locale
# (C.UTF-8 gives 1252). The Russian locale is made into the build tree, so
# the machine's locales stay as they are.
set(ORVISTO_LOCALE_DIR ${CMAKE_BINARY_DIR}/locales)
add_test(NAME locale.ru_RU
  COMMAND sh -c "mkdir -p '${ORVISTO_LOCALE_DIR}' && localedef -i ru_RU -f UTF-8 '${ORVISTO_LOCALE_DIR}/ru_RU.UTF-8'")
set_tests_properties(locale.ru_RU PROPERTIES FIXTURES_SETUP locale_ru TIMEOUT 120)
foreach(page IN ITEMS 1252 1251)
  if(page STREQUAL "1251")
    set(locale_env LC_ALL=ru_RU.UTF-8 LOCPATH=${ORVISTO_LOCALE_DIR})
    set(locale_fixture locale_ru)
  else()
    set(locale_env LC_ALL=C.UTF-8)
    set(locale_fixture "")
  endif()
  add_test(NAME win.EventText.cp${page}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/gtest-run.sh $<TARGET_FILE:EventTextTest> --gtest_brief=1
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(win.EventText.cp${page} PROPERTIES
    FIXTURES_REQUIRED "wine;${locale_fixture}" TIMEOUT 150
    ENVIRONMENT "${ORVISTO_TEST_ENV};${locale_env};ORVISTO_EXPECT_ACP=${page}")
endforeach()

# Two folders, one set of bytes; the second build takes well under a minute.
add_test(NAME win.reproducible
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/reproducible.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
          ${CMAKE_BUILD_TYPE})
set_tests_properties(win.reproducible PROPERTIES TIMEOUT 300)

# The tool's behaviours on a terminal: a Unix pty, which Wine makes a console.
add_test(NAME win.tool_terminal
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/win/tool_terminal.py ${CMAKE_BINARY_DIR}/bin
          ${CMAKE_SOURCE_DIR}/scripts/wine-run)
set_tests_properties(win.tool_terminal PROPERTIES FIXTURES_REQUIRED wine
  ENVIRONMENT "${ORVISTO_TEST_ENV}" TIMEOUT 300)

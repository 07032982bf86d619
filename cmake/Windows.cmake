# The DLL, its import libraries, the message-table DLL, the host tool and the
# tests that run under Wine.

# The transport: the exchange over Winsock and its judge, the SSPI step, the
# exchange record's handles, the file writer and the connect race's sockets.
add_library(orvisto_transport STATIC
  http/HttpExchangeWin.cpp http/ResponseJudge.cpp http/FileWriterWin.cpp
  http/SecurityStepWin.cpp http/ExchangeHandlesWin.cpp Common/SocketRaceWin.cpp)
orvisto_own_sources(orvisto_transport)
target_link_libraries(orvisto_transport PUBLIC orvisto_core ws2_32 secur32)

# The operations above the road: the connector, the service, web and direct
# requests, the TCP frames, the request identifier, the timing and the Event
# Log.
add_library(orvisto_operations STATIC
  DLL/Connector.cpp DLL/RequestIdWin.cpp DLL/ServiceRequest.cpp DLL/WebRequest.cpp
  DLL/DirectPost.cpp
  diagnostics/EventSourceWin.cpp diagnostics/RequestReportWin.cpp diagnostics/RequestTimerWin.cpp
  tcp/TcpTransportWin.cpp tcp/FramePayload.cpp)
orvisto_own_sources(orvisto_operations)
target_compile_definitions(orvisto_operations PUBLIC ORVISTO_BUILDING_DLL)
target_link_libraries(orvisto_operations PUBLIC orvisto_road ws2_32 advapi32)

# The archives in layer order, as their symbols show: lld links them in any
# order, so the link alone would not tell a lower archive calling up.
find_program(LLVM_NM llvm-nm REQUIRED)
add_test(NAME win.archive_layers
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/archive_layers.sh ${LLVM_NM}
          $<TARGET_FILE:orvisto_core> $<TARGET_FILE:orvisto_transport>
          $<TARGET_FILE:orvisto_road> $<TARGET_FILE:orvisto_operations>)

include(cmake/Version.cmake)

# Only system DLLs may be imported: the run time goes in statically.
set(ORVISTO_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
# A PE time stamp would make every link of the same sources differ.
set(ORVISTO_NO_TIMESTAMP -Wl,--no-insert-timestamp)

add_library(Orvisto SHARED DLL/ExportsWin.cpp DLL/Orvisto.def)
orvisto_add_version_resource(Orvisto Orvisto.dll)
orvisto_own_sources(Orvisto)
target_link_libraries(Orvisto PRIVATE orvisto_operations)
target_link_options(Orvisto PRIVATE ${ORVISTO_STATIC_RUNTIME})
set_target_properties(Orvisto PROPERTIES PREFIX "" OUTPUT_NAME Orvisto
  IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a"
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# KesvarMessages.dll: a resource-only DLL with the event texts, linked by
# mingw-w64's GCC and GNU linker (it holds no code, so it needs no PDB).
find_program(WINDMC x86_64-w64-mingw32-windmc REQUIRED)
find_program(MINGW_GCC x86_64-w64-mingw32-gcc-posix REQUIRED)
set(MC_DIR ${CMAKE_BINARY_DIR}/messages)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/KesvarMessages.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MC_DIR}
  COMMAND ${WINDMC} -h ${MC_DIR} -r ${MC_DIR} ${CMAKE_SOURCE_DIR}/diagnostics/KesvarMessages.mc
  COMMAND ${CMAKE_RC_COMPILER} -I ${MC_DIR} ${MC_DIR}/KesvarMessages.rc -O coff
          -o ${MC_DIR}/KesvarMessages.o
  COMMAND ${CMAKE_RC_COMPILER} -I ${ORVISTO_GENERATED_DIR} ${ORVISTO_GENERATED_DIR}/KesvarMessages.dll.rc
          -O coff -o ${MC_DIR}/KesvarMessagesVersion.o
  COMMAND ${MINGW_GCC} -shared -nostdlib -Wl,-e,0 ${ORVISTO_NO_TIMESTAMP}
          -Wl,--disable-auto-image-base -o ${CMAKE_BINARY_DIR}/bin/KesvarMessages.dll
          ${MC_DIR}/KesvarMessages.o ${MC_DIR}/KesvarMessagesVersion.o
  DEPENDS ${CMAKE_SOURCE_DIR}/diagnostics/KesvarMessages.mc
          ${ORVISTO_GENERATED_DIR}/KesvarMessages.dll.rc ${ORVISTO_GENERATED_DIR}/OrvistoVersion.h
  VERBATIM)
add_custom_target(KesvarMessages ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/KesvarMessages.dll)

# The hooks the tool and the Wine tests set in the library's import table:
# one archive, so that both watch and adapt the library the same way.
add_library(orvisto_hooks_win STATIC tools/hooks/ImportPatchWin.cpp tools/hooks/WineSspiWin.cpp)
target_include_directories(orvisto_hooks_win PUBLIC ${ORVISTO_INCLUDE_DIRS})
target_compile_options(orvisto_hooks_win PRIVATE -Wall -Wextra)

# The host command-line tool: loads the DLL like any host.
# It links the platform-free core for the library's own PAC evaluator.
file(GLOB ORVISTO_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
add_executable(orvisto ${ORVISTO_TOOL_SOURCES})
target_include_directories(orvisto PRIVATE ${ORVISTO_INCLUDE_DIRS})
target_link_libraries(orvisto PRIVATE orvisto_hooks_win orvisto_core ws2_32 secur32 advapi32 version)
target_compile_options(orvisto PRIVATE -Wall -Wextra)
target_link_options(orvisto PRIVATE ${ORVISTO_STATIC_RUNTIME})
add_dependencies(orvisto Orvisto)
orvisto_add_version_resource(orvisto orvisto.exe)

include(cmake/Package.cmake)

# Benchmarks (not tests): each bench/win_*.cpp is a Windows program.
file(GLOB ORVISTO_WIN_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/win_*.cpp)
foreach(src IN LISTS ORVISTO_WIN_BENCHES)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  orvisto_own_sources(${name})
  target_link_libraries(${name} PRIVATE orvisto_operations)
  target_link_options(${name} PRIVATE ${ORVISTO_STATIC_RUNTIME})
endforeach()

include(cmake/WineTests.cmake)
include(cmake/PackageTests.cmake)

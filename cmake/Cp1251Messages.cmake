# The texts for people are UTF-8 in Common/Messages.cpp and Windows-1251 bytes
# in the library. GCC converts them with -fexec-charset; clang has no such
# option, so its builds compile a copy converted by iconv: clang keeps the
# bytes of a literal as they stand, and the lengths that the report and error
# texts are cut by are the real ones. ORVISTO_CP1251_MESSAGES names the copy.
find_program(ICONV iconv REQUIRED)
set(ORVISTO_CP1251_MESSAGES ${CMAKE_BINARY_DIR}/cp1251/Common/Messages.cpp)
add_custom_command(OUTPUT ${ORVISTO_CP1251_MESSAGES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/cp1251/Common
  COMMAND ${ICONV} -f UTF-8 -t CP1251 -o ${ORVISTO_CP1251_MESSAGES}
          ${CMAKE_SOURCE_DIR}/Common/Messages.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/Common/Messages.cpp VERBATIM)
set_source_files_properties(${ORVISTO_CP1251_MESSAGES} PROPERTIES
  COMPILE_OPTIONS -Wno-invalid-source-encoding)

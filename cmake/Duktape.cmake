# Duktape from the source package that scripts/setup unpacks into
# third_party/duktape. The shipped duk_config.h leaves out the execution
# time-out check, and its configure tool needs Python 2, so the build writes
# its own copy with the check switched on.
set(DUKTAPE_DIR ${CMAKE_SOURCE_DIR}/third_party/duktape/src)
if(NOT EXISTS ${DUKTAPE_DIR}/duktape.c)
  message(FATAL_ERROR "Duktape source missing: run scripts/setup first")
endif()

set(DUKTAPE_CONFIG_DIR ${CMAKE_BINARY_DIR}/duktape-config)
file(READ ${DUKTAPE_DIR}/duk_config.h duk_config)
string(REPLACE "#undef DUK_USE_EXEC_TIMEOUT_CHECK"
  "#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) OrvistoPacTimeoutCheck(udata)"
  duk_config "${duk_config}")
string(REPLACE "#undef DUK_USE_INTERRUPT_COUNTER"
  "#define DUK_USE_INTERRUPT_COUNTER" duk_config "${duk_config}")
string(REPLACE "/* __OVERRIDE_DEFINES__ */"
  "/* __OVERRIDE_DEFINES__ */
#if defined(__cplusplus)
extern \"C\"
#endif
int OrvistoPacTimeoutCheck(void *udata);"
  duk_config "${duk_config}")
file(CONFIGURE OUTPUT ${DUKTAPE_CONFIG_DIR}/duk_config.h CONTENT "${duk_config}" @ONLY)
# duktape.c includes its config with quotes, which looks beside duktape.c
# first: compile a copy that sits beside the generated config.
configure_file(${DUKTAPE_DIR}/duktape.h ${DUKTAPE_CONFIG_DIR}/duktape.h COPYONLY)
configure_file(${DUKTAPE_DIR}/duktape.c ${DUKTAPE_CONFIG_DIR}/duktape.c COPYONLY)

add_library(duktape STATIC ${DUKTAPE_CONFIG_DIR}/duktape.c)
target_include_directories(duktape SYSTEM BEFORE PUBLIC ${DUKTAPE_CONFIG_DIR})
target_compile_options(duktape PRIVATE -w)
if(WIN32)
  target_compile_definitions(duktape PRIVATE _WIN32_WINNT=0x0601)
else()
  target_link_libraries(duktape PUBLIC m)
endif()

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
#
# The regular-expression matcher never reaches the execution-timeout check:
# it is bounded only by a step count that a backtracking pattern takes
# 15-30 s to use up. The copy asks the same check every 65536 steps (about
# a millisecond), so that the deadline holds inside a regular expression too.
file(READ ${DUKTAPE_DIR}/duktape.c duktape_c)
set(regexp_step "\t\tre_ctx->steps_count++;\n")
string(FIND "${duktape_c}" "${regexp_step}" regexp_step_at)
if(regexp_step_at EQUAL -1)
  message(FATAL_ERROR "duktape.c: the regular-expression step count was not found")
endif()
string(REPLACE "${regexp_step}" "${regexp_step}\
\t\tif ((re_ctx->steps_count & 0xffffUL) == 0 &&
\t\t    DUK_USE_EXEC_TIMEOUT_CHECK(re_ctx->thr->heap->heap_udata)) {
\t\t\tDUK_ERROR_RANGE(re_ctx->thr, \"execution timeout\");
\t\t\tDUK_WO_NORETURN(return NULL;);
\t\t}
" duktape_c "${duktape_c}")
file(WRITE ${DUKTAPE_CONFIG_DIR}/duktape.c.new "${duktape_c}")
file(COPY_FILE ${DUKTAPE_CONFIG_DIR}/duktape.c.new ${DUKTAPE_CONFIG_DIR}/duktape.c ONLY_IF_DIFFERENT)
file(REMOVE ${DUKTAPE_CONFIG_DIR}/duktape.c.new)
unset(duktape_c)

add_library(duktape STATIC ${DUKTAPE_CONFIG_DIR}/duktape.c)
target_include_directories(duktape SYSTEM BEFORE PUBLIC ${DUKTAPE_CONFIG_DIR})
target_compile_options(duktape PRIVATE -w)
if(WIN32)
  target_compile_definitions(duktape PRIVATE _WIN32_WINNT=0x0601)
else()
  target_link_libraries(duktape PUBLIC m)
endif()

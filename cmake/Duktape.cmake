# Duktape from the source package that scripts/setup unpacks into
# third_party/duktape. The build compiles copies of its files, changed in a
# few places, from the build folder; nothing of Duktape is committed.
set(DUKTAPE_DIR ${CMAKE_SOURCE_DIR}/third_party/duktape/src)
if(NOT EXISTS ${DUKTAPE_DIR}/duktape.c)
  message(FATAL_ERROR "Duktape source missing: run scripts/setup first")
endif()
set(DUKTAPE_CONFIG_DIR ${CMAKE_BINARY_DIR}/duktape-config)

# Replaces the text old by new in variable var, which must hold it.
function(duktape_replace var old new)
  string(FIND "${${var}}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Duktape source: '${old}' not found; is it still 2.7?")
  endif()
  string(REPLACE "${old}" "${new}" changed "${${var}}")
  set(${var} "${changed}" PARENT_SCOPE)
endfunction()

# Writes text to path only when it differs, so that an unchanged copy is not
# compiled again.
function(duktape_write path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

# duk_config.h. The shipped one leaves out the execution time-out check, and
# its configure tool needs Python 2, so the copy switches the check on. It
# also hashes every byte of a string: the shipped hash samples one byte in
# 32, so strings that differ only near their end ('x' * 1024 + i) fall in
# one chain of the string table and each new one is compared with all of
# them, seconds of work that no deadline check interrupts.
file(READ ${DUKTAPE_DIR}/duk_config.h duk_config)
duktape_replace(duk_config "#undef DUK_USE_EXEC_TIMEOUT_CHECK"
  "#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) OrvistoPacTimeoutCheck(udata)")
duktape_replace(duk_config "#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER")
duktape_replace(duk_config "#undef DUK_USE_STRHASH_DENSE" "#define DUK_USE_STRHASH_DENSE")
duktape_replace(duk_config "/* __OVERRIDE_DEFINES__ */" "/* __OVERRIDE_DEFINES__ */
#if defined(__cplusplus)
extern \"C\"
#endif
int OrvistoPacTimeoutCheck(void *udata);
#if defined(__cplusplus)
extern \"C\"
#endif
int OrvistoPacTimeoutTick(void *udata);")
duktape_write(${DUKTAPE_CONFIG_DIR}/duk_config.h "${duk_config}")

# duktape.c includes its config with quotes, which looks beside duktape.c
# first: the copies sit beside the generated config. The changes make the
# deadline hold for any script:
# - The executor asks the time-out check once per 256 Ki instructions, under
#   a millisecond for plain code but seconds when each instruction is a
#   costly built-in (a join over a sparse array, say). Asking every 4 Ki
#   instructions keeps the check's cost far below 1 % and bounds that.
# - The regular-expression matcher never reaches the check: it is bounded
#   only by a step count that a backtracking pattern takes 15-30 s to use
#   up. It asks every 65536 steps (about a millisecond).
# - Built-ins loop over array indices without ever returning to the
#   executor: [].indexOf.call({length: 4294967295}, 1) or a join over a huge
#   sparse array runs for minutes. Every property read ticks a counter, and
#   every 4096th tick asks the clock (see OrvistoPacTimeoutTick); any read
#   may throw already, through a getter, so the engine is ready for it.
# - Long strings are hashed whole too (the dense hash samples beyond 4 KiB),
#   for the reason given above; the string was just copied whole anyway.
configure_file(${DUKTAPE_DIR}/duktape.h ${DUKTAPE_CONFIG_DIR}/duktape.h COPYONLY)
file(READ ${DUKTAPE_DIR}/duktape.c duktape_c)
duktape_replace(duktape_c "#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)"
  "#define DUK_HTHREAD_INTCTR_DEFAULT (4L * 1024L)")
duktape_replace(duktape_c "\t\tre_ctx->steps_count++;\n" "\t\tre_ctx->steps_count++;
\t\tif ((re_ctx->steps_count & 0xffffUL) == 0 &&
\t\t    DUK_USE_EXEC_TIMEOUT_CHECK(re_ctx->thr->heap->heap_udata)) {
\t\t\tDUK_ERROR_RANGE(re_ctx->thr, \"execution timeout\");
\t\t\tDUK_WO_NORETURN(return NULL;);
\t\t}
")
duktape_replace(duktape_c "\tDUK_STATS_INC(thr->heap, stats_getprop_all);\n"
  "\tDUK_STATS_INC(thr->heap, stats_getprop_all);
\tif (OrvistoPacTimeoutTick(thr->heap->heap_udata)) {
\t\tDUK_ERROR_RANGE(thr, \"execution timeout\");
\t\tDUK_WO_NORETURN(return 0;);
\t}
")
duktape_replace(duktape_c "#define DUK__STRHASH_SHORTSTRING  4096L"
  "#define DUK__STRHASH_SHORTSTRING  0x7fffffffL")
duktape_write(${DUKTAPE_CONFIG_DIR}/duktape.c "${duktape_c}")
unset(duktape_c)
unset(duk_config)

add_library(duktape STATIC ${DUKTAPE_CONFIG_DIR}/duktape.c)
target_include_directories(duktape SYSTEM BEFORE PUBLIC ${DUKTAPE_CONFIG_DIR})
target_compile_options(duktape PRIVATE -w)
if(WIN32)
  target_compile_definitions(duktape PRIVATE _WIN32_WINNT=0x0601)
else()
  target_link_libraries(duktape PUBLIC m)
endif()

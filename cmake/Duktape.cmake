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
# The native stack check, off in the shipped config, asks the sandbox
# whether the thread's stack still has its margin (OrvistoPacStackCheck).
duktape_replace(duk_config "#undef DUK_USE_NATIVE_STACK_CHECK"
  "#define DUK_USE_NATIVE_STACK_CHECK(udata) OrvistoPacStackCheck(udata)")
duktape_replace(duk_config "/* __OVERRIDE_DEFINES__ */" "/* __OVERRIDE_DEFINES__ */
#if defined(__cplusplus)
extern \"C\"
#endif
int OrvistoPacTimeoutCheck(void *udata);
#if defined(__cplusplus)
extern \"C\"
#endif
int OrvistoPacTimeoutTick(void *udata);
#if defined(__cplusplus)
extern \"C\"
#endif
int OrvistoPacTimeoutSpend(void *udata, size_t cost);
#if defined(__cplusplus)
extern \"C\"
#endif
int OrvistoPacStackCheck(void *udata);
#define ORVISTO_PAC_SPEND(thr, cost) do { \\
		if (OrvistoPacTimeoutSpend((thr)->heap->heap_udata, (size_t) (cost))) { \\
			DUK_ERROR_RANGE((thr), \"execution timeout\"); \\
		} \\
	} while (0)")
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
# - One step over a long string is a single instruction to the executor
#   but milliseconds of work: a search for a string that nearly matches
#   everywhere ('a' * 2^20 + 'b' in 'a' * 2^24) runs for hours, a thousand
#   concatenations, trims, conversions or parses of megabyte strings between
#   two checks run for seconds. These steps spend their bytes against the
#   deadline (see OrvistoPacTimeoutSpend): the text a search walks, each
#   comparison it makes,
#   every string made, the white space a trim skips, the text of a number,
#   the characters walked to find an offset, the prefix two strings share.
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
duktape_replace(duktape_c
  "\t\tif ((t == firstbyte) && ((duk_size_t) (p_end - p) >= (duk_size_t) q_blen)) {\n"
  "\t\tif ((t == firstbyte) && ((duk_size_t) (p_end - p) >= (duk_size_t) q_blen)) {
\t\t\tORVISTO_PAC_SPEND(thr, q_blen);
")
duktape_replace(duktape_c "\tfirstbyte = q_start[0]; /* leading byte of match string */\n"
  "\tfirstbyte = q_start[0]; /* leading byte of match string */
\tORVISTO_PAC_SPEND(thr, backwards ? p - p_start : p_end - p);
")
duktape_replace(duktape_c "\t\t\tp_blen = (duk_size_t) DUK_HSTRING_GET_BYTELEN(h_input);\n"
  "\t\t\tp_blen = (duk_size_t) DUK_HSTRING_GET_BYTELEN(h_input);
\t\t\tORVISTO_PAC_SPEND(thr, p_blen);
")
duktape_replace(duktape_c
  "\t\t\t\tif (duk_memcmp((const void *) p, (const void *) q_start, (size_t) q_blen) == 0) {\n\t\t\t\t\tduk_dup_0(thr);"
  "\t\t\t\tif (p[0] == q_start[0])
\t\t\t\t\tORVISTO_PAC_SPEND(thr, q_blen);
\t\t\t\tif (duk_memcmp((const void *) p, (const void *) q_start, (size_t) q_blen) == 0) {\n\t\t\t\t\tduk_dup_0(thr);")
duktape_replace(duktape_c
  "\t\t\t\tif (duk_memcmp((const void *) p, (const void *) q_start, (size_t) q_blen) == 0) {\n\t\t\t\t\t/* never an empty match"
  "\t\t\t\tif (p[0] == q_start[0])
\t\t\t\t\tORVISTO_PAC_SPEND(thr, q_blen);
\t\t\t\tif (duk_memcmp((const void *) p, (const void *) q_start, (size_t) q_blen) == 0) {\n\t\t\t\t\t/* never an empty match")
duktape_replace(duktape_c "\tres = duk_heap_strtable_intern(thr->heap, str, blen);\n"
  "\tORVISTO_PAC_SPEND(thr, blen);
\tres = duk_heap_strtable_intern(thr->heap, str, blen);
")
duktape_replace(duktape_c
  "\tif (q_start == p_start && q_end == p_end) {\n\t\tDUK_DDD(DUK_DDDPRINT(\"nothing was trimmed"
  "\tORVISTO_PAC_SPEND(thr, (q_start - p_start) + (p_end - q_end));
\tif (q_start == p_start && q_end == p_end) {\n\t\tDUK_DDD(DUK_DDDPRINT(\"nothing was trimmed")
duktape_replace(duktape_c "\tp = (const duk_uint8_t *) DUK_HSTRING_GET_DATA(h_str);\n"
  "\tp = (const duk_uint8_t *) DUK_HSTRING_GET_DATA(h_str);
\tORVISTO_PAC_SPEND(thr, DUK_HSTRING_GET_BYTELEN(h_str));
")
foreach(scan "forwards(p_start + sce->bidx, p_end, dist_sce)" "backwards(p_start + sce->bidx, p_start, dist_sce)"
    "forwards(p_start, p_end, dist_start)" "backwards(p_end, p_start, dist_end)")
  string(REGEX REPLACE ".*, ([a-z_]+)\\)$" "\\1" distance "${scan}")
  duktape_replace(duktape_c "p_found = duk__scan_${scan};"
    "ORVISTO_PAC_SPEND(thr, ${distance});
\t\tp_found = duk__scan_${scan};")
endforeach()
duktape_replace(duktape_c "\t\t\trc = duk_js_string_compare(h1, h2);\n"
  "\t\t\tORVISTO_PAC_SPEND(thr, DUK_HSTRING_GET_BYTELEN(h1) < DUK_HSTRING_GET_BYTELEN(h2)
\t\t\t                          ? DUK_HSTRING_GET_BYTELEN(h1) : DUK_HSTRING_GET_BYTELEN(h2));
\t\t\trc = duk_js_string_compare(h1, h2);
")
duktape_replace(duktape_c "#define DUK__STRHASH_SHORTSTRING  4096L"
  "#define DUK__STRHASH_SHORTSTRING  0x7fffffffL")

# The native stack. The engine recurses on the thread's own stack, and a
# script decides how deep: nested groups in a regular expression, a native
# re-entered through a toString, nested literals for the compiler. Its stack
# check takes no argument, so the sandbox it asks is passed in; it is asked
# on every call, in the regular-expression compiler and matcher, in JSON and
# in number conversion, but not in the script compiler's own recursion,
# which is bounded only by a depth: there it is asked too, beside that
# depth's own limit, where a RangeError is already thrown.
duktape_replace(duktape_c "\tif (DUK_USE_NATIVE_STACK_CHECK() != 0) {\n"
  "\tif (DUK_USE_NATIVE_STACK_CHECK(thr->heap->heap_udata) != 0) {\n")
duktape_replace(duktape_c
  "\tif (comp_ctx->recursion_depth >= comp_ctx->recursion_limit) {\n\t\tDUK_ERROR_RANGE(comp_ctx->thr, DUK_STR_COMPILER_RECURSION_LIMIT);\n"
  "\tduk_native_stack_check(comp_ctx->thr);
\tif (comp_ctx->recursion_depth >= comp_ctx->recursion_limit) {\n\t\tDUK_ERROR_RANGE(comp_ctx->thr, DUK_STR_COMPILER_RECURSION_LIMIT);\n")

# What one evaluation does not need to pay for. Every evaluation builds a
# heap, compiles a script of some kilobytes, calls it once and drops it, so
# costs that the engine takes on to serve long-lived heaps are waste here:
# - The first allocation after the heap is built starts a full collection
#   (the trigger count starts at zero), a mark and sweep over every
#   built-in just made and nothing to free. The count starts where a
#   collection right after the build would have left it; an allocation
#   that fails still collects first, so the heap cap holds as before.
# - Destroying the heap collects three times so that finalizers run before
#   the memory goes. Without a finalizer ever set there is nothing for them
#   to do: the heap notes when one is set, and skips them otherwise.
# - The compiler looks each constant up among the first 256 it already has
#   by a general same-value test, some 300 comparisons per string literal in
#   a script made of lists of names. Nearly all constants are strings, and
#   interned strings are the same value only when they are the same string;
#   a bit per string hash among those 256 tells most new strings at once.
duktape_replace(duktape_c "#define DUK_HEAP_FLAG_DEBUGGER_PAUSED    (1U << 3)"
  "#define ORVISTO_HEAP_FLAG_FINALIZER_SET  (1U << 4) /* some object was given a finalizer */
#define DUK_HEAP_FLAG_DEBUGGER_PAUSED    (1U << 3)")
duktape_replace(duktape_c "\t/* res->ms_trigger_counter == 0 -> now causes immediate GC; which is OK */\n"
  "\tres->ms_trigger_counter = (duk_int_t) (8 * DUK_HEAP_MARK_AND_SWEEP_TRIGGER_MULT + DUK_HEAP_MARK_AND_SWEEP_TRIGGER_ADD);\n")
duktape_replace(duktape_c "\tif (callable) {\n\t\tDUK_HOBJECT_SET_HAVE_FINALIZER(h);\n"
  "\tif (callable) {\n\t\tDUK_HOBJECT_SET_HAVE_FINALIZER(h);\n\t\tthr->heap->flags |= ORVISTO_HEAP_FLAG_FINALIZER_SET;\n")
duktape_replace(duktape_c "\tDUK_ASSERT(heap->pf_skip_finalizers == 0);\n\tDUK_D(DUK_DPRINT(\"forced gc #1 in heap destruction\"));\n"
  "\tDUK_ASSERT(heap->pf_skip_finalizers == 0);\n\tif (heap->flags & ORVISTO_HEAP_FLAG_FINALIZER_SET) {\n\tDUK_D(DUK_DPRINT(\"forced gc #1 in heap destruction\"));\n")
duktape_replace(duktape_c "\tDUK_HEAP_SET_FINALIZER_NORESCUE(heap); /* Rescue no longer supported. */\n\tduk__free_run_finalizers(heap);\n#endif /* DUK_USE_FINALIZER_SUPPORT */\n"
  "\tDUK_HEAP_SET_FINALIZER_NORESCUE(heap); /* Rescue no longer supported. */\n\tduk__free_run_finalizers(heap);\n#endif /* DUK_USE_FINALIZER_SUPPORT */\n\t}\n")
duktape_replace(duktape_c "\tduk_idx_t consts_idx;\n"
  "\tduk_idx_t consts_idx;
\tduk_uint32_t orvisto_const_seen[32]; /* a bit per hash of the strings among the first constants */
\tduk_int_t orvisto_short_next; /* the next constant index of the short form */
\tduk_int_t orvisto_long_next; /* the next index beyond the short form, or 0 before the first */
\tduk_small_int_t orvisto_value_const; /* the constant asked for is loaded into a register */
")
duktape_replace(duktape_c "\tduk_set_length(thr, func->consts_idx, 0);\n"
  "\tduk_set_length(thr, func->consts_idx, 0);
\tduk_memzero(func->orvisto_const_seen, sizeof(func->orvisto_const_seen));
\tfunc->orvisto_short_next = 0;
\tfunc->orvisto_long_next = 0;
")
duktape_replace(duktape_c
  "\tfor (i = 0; i < n_check; i++) {\n\t\tduk_tval *tv2 = DUK_HOBJECT_A_GET_VALUE_PTR(thr->heap, f->h_consts, i);\n"
  "\tif (DUK_TVAL_IS_STRING(tv1)) {
\t\tduk_hstring *h_wanted = DUK_TVAL_GET_STRING(tv1);
\t\tduk_tval *tv_consts = DUK_HOBJECT_A_GET_BASE(thr->heap, f->h_consts);
\t\tduk_uint32_t seen_bit = (duk_uint32_t) DUK_HSTRING_GET_HASH(h_wanted) & 1023U;
\t\tduk_uint32_t *seen_word = &f->orvisto_const_seen[seen_bit >> 5];
\t\tfor (i = 0; (*seen_word & (1UL << (seen_bit & 31U))) && i < n_check; i++) {
\t\t\tif (DUK_TVAL_IS_STRING(tv_consts + i) && DUK_TVAL_GET_STRING(tv_consts + i) == h_wanted) {
\t\t\t\tduk_pop(thr);
\t\t\t\treturn (duk_regconst_t) i | (duk_regconst_t) DUK__CONST_MARKER;
\t\t\t}
\t\t}
\t\tif (n < DUK__GETCONST_MAX_CONSTS_CHECK) {
\t\t\t*seen_word |= (duk_uint32_t) (1UL << (seen_bit & 31U));
\t\t}
\t\tn_check = 0;
\t}
\tfor (i = 0; i < n_check; i++) {\n\t\tduk_tval *tv2 = DUK_HOBJECT_A_GET_VALUE_PTR(thr->heap, f->h_consts, i);\n")

# More than 65,535 constants in one function. An instruction names a
# constant by a 16-bit index, so a generated script with one object literal
# of 70,000 domain names failed to compile ("const limit"). A constant that
# is loaded into a register now has a long form beside LDCONST: LDINT puts
# the high half of its index into the register and a new LDCONSTX (an unused
# opcode) adds the low half and loads the constant there, as LDINT and
# LDINTX make a 32-bit integer. Every other use of a constant by such a
# value (an operand slot, a return, a condition) already goes through a
# register load when the index is past the slot's size. Names (variables,
# catch bindings, declarations) are read by their instruction itself with
# the short index only: values leave the last 4,096 short indices to them
# and go on beyond 65,535, and a name past those still fails as before.
duktape_replace(duktape_c "#define DUK_OP_UNUSED207         207\n"
  "#define DUK_OP_UNUSED207         207
#define ORVISTO_OP_LDCONSTX      207 /* A = consts[(A << 16) + BC] */
")
duktape_replace(duktape_c "\t\tcase DUK_OP_UNUSED207:\n\t\tcase DUK_OP_UNUSED212:\n"
  "\t\tcase DUK_OP_UNUSED212:\n")
duktape_replace(duktape_c "\t\t/* LDINT and LDINTX are intended to load an arbitrary signed\n"
  "\t\tcase ORVISTO_OP_LDCONSTX: {
\t\t\tduk_tval *tv1;
\t\t\tduk_uint32_t high;

\t\t\ttv1 = DUK__REGP_A(ins);
\t\t\tDUK_ASSERT(DUK_TVAL_IS_NUMBER(tv1));
#if defined(DUK_USE_FASTINT)
\t\t\thigh = (duk_uint32_t) DUK_TVAL_GET_FASTINT_I32(tv1);
#else
\t\t\thigh = (duk_uint32_t) DUK_TVAL_GET_NUMBER(tv1);
#endif
\t\t\tDUK_TVAL_SET_TVAL_UPDREF_FAST(thr, tv1, DUK__CONSTP((high << 16) + DUK_DEC_BC(ins))); /* side effects */
\t\t\tbreak;
\t\t}

\t\t/* LDINT and LDINTX are intended to load an arbitrary signed\n")
duktape_replace(duktape_c "DUK_LOCAL void duk__emit_a_b_c(duk_compiler_ctx *comp_ctx,\n"
  "/* The long load of constant index into reg (see cmake/Duktape.cmake). */
DUK_LOCAL void orvisto__emit_ldconst_long(duk_compiler_ctx *comp_ctx, duk_regconst_t reg, duk_regconst_t index) {
\tduk_regconst_t tmp = reg;

\tif (reg > DUK_BC_A_MAX) {
\t\tcomp_ctx->curr_func.needs_shuffle = 1;
\t\ttmp = comp_ctx->curr_func.shuffle1;
\t}
\tduk__emit(comp_ctx, DUK_ENC_OP_A_BC(DUK_OP_LDINT, tmp, (index >> 16) + DUK_BC_LDINT_BIAS));
\tduk__emit(comp_ctx, DUK_ENC_OP_A_BC(ORVISTO_OP_LDCONSTX, tmp, index & 0xffff));
\tif (tmp != reg) {
\t\tduk__emit(comp_ctx, DUK_ENC_OP_A_BC(DUK_OP_STREG, tmp, reg));
\t}
}

/* A constant whose index only the long form reaches, loaded into a shuffle
 * register for the one instruction that reads it; anything else as it is. */
DUK_LOCAL duk_regconst_t orvisto__long_const_to_reg(duk_compiler_ctx *comp_ctx, duk_regconst_t regconst) {
\tif (DUK__ISREG(regconst) || DUK__REMOVECONST(regconst) <= DUK_BC_BC_MAX) {
\t\treturn regconst;
\t}
\tcomp_ctx->curr_func.needs_shuffle = 1;
\torvisto__emit_ldconst_long(comp_ctx, comp_ctx->curr_func.shuffle1, DUK__REMOVECONST(regconst));
\treturn comp_ctx->curr_func.shuffle1;
}

DUK_LOCAL void duk__emit_a_b_c(duk_compiler_ctx *comp_ctx,\n")
foreach(slot b c)
  if(slot STREQUAL "b")
    set(shuffle shuffle2)
  else()
    set(shuffle shuffle3)
  endif()
  duktape_replace(duktape_c
    "\t\t} else {\n\t\t\tDUK_D(DUK_DPRINT(\"out of regs: '${slot}' (const) needs shuffling but does not fit into BC, ${slot}: %ld\", (long) ${slot}));\n\t\t\tgoto error_outofregs;\n\t\t}\n"
    "\t\t} else {
\t\t\tcomp_ctx->curr_func.needs_shuffle = 1;
\t\t\ttmp = comp_ctx->curr_func.${shuffle};
\t\t\torvisto__emit_ldconst_long(comp_ctx, tmp, ${slot});
\t\t\t${slot} = tmp;
\t\t}\n")
endforeach()
duktape_replace(duktape_c
  "\t/* allow caller to give a const number with the DUK__CONST_MARKER */\n\tDUK_ASSERT(bc != -1); /* Not 'none'. */\n"
  "\t/* allow caller to give a const number with the DUK__CONST_MARKER */\n\tDUK_ASSERT(bc != -1); /* Not 'none'. */
\tif ((op_flags & 0xff) == DUK_OP_LDCONST && (bc & ~DUK__CONST_MARKER) > DUK_BC_BC_MAX) {
\t\torvisto__emit_ldconst_long(comp_ctx, a, bc & ~DUK__CONST_MARKER);
\t\treturn;
\t}
")
foreach(sense false true)
  duktape_replace(duktape_c
    "DUK_LOCAL void duk__emit_if_${sense}_skip(duk_compiler_ctx *comp_ctx, duk_regconst_t regconst) {\n\tduk_small_uint_t op;\n\n"
    "DUK_LOCAL void duk__emit_if_${sense}_skip(duk_compiler_ctx *comp_ctx, duk_regconst_t regconst) {\n\tduk_small_uint_t op;\n\n\tregconst = orvisto__long_const_to_reg(comp_ctx, regconst);\n")
endforeach()
duktape_replace(duktape_c
  "\t\tif (DUK__ISREG(rc_val)) {\n\t\t\tduk__emit_bc(comp_ctx, DUK_OP_RETREG, rc_val);\n"
  "\t\trc_val = orvisto__long_const_to_reg(comp_ctx, rc_val);
\t\tif (DUK__ISREG(rc_val)) {\n\t\t\tduk__emit_bc(comp_ctx, DUK_OP_RETREG, rc_val);\n")
duktape_replace(duktape_c "DUK_LOCAL duk_regconst_t duk__getconst(duk_compiler_ctx *comp_ctx) {\n"
  "/* Where a new constant goes: the next short index, or for a value once only
 * the names' 4,096 are left of those, the next long one. The names' short
 * indices hold undefined until a name takes one, so the table stays dense. */
#define ORVISTO__NAMES_KEPT 4096
DUK_LOCAL duk_int_t orvisto__const_slot(duk_compiler_ctx *comp_ctx) {
\tduk_compiler_func *f = &comp_ctx->curr_func;
\tduk_int_t i;

\tif (f->orvisto_value_const && f->orvisto_short_next > DUK__MAX_CONSTS - ORVISTO__NAMES_KEPT) {
\t\tif (f->orvisto_long_next == 0) {
\t\t\tfor (i = f->orvisto_short_next; i <= DUK__MAX_CONSTS; i++) {
\t\t\t\tduk_push_undefined(comp_ctx->thr);
\t\t\t\t(void) duk_put_prop_index(comp_ctx->thr, f->consts_idx, (duk_uarridx_t) i);
\t\t\t}
\t\t\tf->orvisto_long_next = DUK__MAX_CONSTS + 1;
\t\t}
\t\tif (f->orvisto_long_next >= 0x7fffffffL) {
\t\t\tDUK_ERROR_RANGE(comp_ctx->thr, DUK_STR_CONST_LIMIT);
\t\t\tDUK_WO_NORETURN(return 0;);
\t\t}
\t\treturn f->orvisto_long_next++;
\t}
\tif (f->orvisto_short_next > DUK__MAX_CONSTS) {
\t\tDUK_ERROR_RANGE(comp_ctx->thr, DUK_STR_CONST_LIMIT);
\t\tDUK_WO_NORETURN(return 0;);
\t}
\treturn f->orvisto_short_next++;
}

DUK_LOCAL duk_regconst_t duk__getconst(duk_compiler_ctx *comp_ctx) {\n")
duktape_replace(duktape_c
  "\tif (n > DUK__MAX_CONSTS) {\n\t\tDUK_ERROR_RANGE(comp_ctx->thr, DUK_STR_CONST_LIMIT);\n\t\tDUK_WO_NORETURN(return 0;);\n\t}\n"
  "\tn = orvisto__const_slot(comp_ctx);\n")
duktape_replace(duktape_c
  "DUK_LOCAL duk_bool_t duk__const_needs_refcount(duk_compiler_ctx *comp_ctx, duk_regconst_t rc) {\n"
  "/* duk__getconst for a constant that is loaded into a register. */
DUK_LOCAL duk_regconst_t orvisto__getconst_value(duk_compiler_ctx *comp_ctx) {
\tduk_regconst_t rc;

\tcomp_ctx->curr_func.orvisto_value_const = 1;
\trc = duk__getconst(comp_ctx);
\tcomp_ctx->curr_func.orvisto_value_const = 0;
\treturn rc;
}

DUK_LOCAL duk_bool_t duk__const_needs_refcount(duk_compiler_ctx *comp_ctx, duk_regconst_t rc) {\n")
duktape_replace(duktape_c "constidx = duk__getconst(comp_ctx);" "constidx = orvisto__getconst_value(comp_ctx);")
duktape_replace(duktape_c
  "\t\trc_re_bytecode = duk__getconst(comp_ctx);\n\t\trc_re_source = duk__getconst(comp_ctx);\n"
  "\t\trc_re_bytecode = orvisto__getconst_value(comp_ctx);\n\t\trc_re_source = orvisto__getconst_value(comp_ctx);\n")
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

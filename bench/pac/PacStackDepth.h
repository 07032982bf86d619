/*
 * How far below the engine's stack line a PAC evaluation reaches. The
 * engine throws once a check finds the stack below its line, but between
 * two checks (and while the error is made and thrown) it goes on down: the
 * stack margin must hold the deepest such excursion. Shared by the Linux
 * program native_pac_stack and the Windows program win_pac_stack, which
 * each start the thread.
 *
 *   PROGRAM [SCRIPT...]
 *
 * On a thread of STACK_BYTES, the stack below the caller is painted with a
 * pattern, a script is evaluated, and the lowest word no longer holding the
 * pattern is where it went. Each built-in shape runs once with the line out
 * of reach, to see how deep it goes by itself (its own depth limits stop
 * some), then with the line moved in steps over SWEEP_SPAN bytes
 * above that depth, so that the line falls on every phase of the shape's
 * recursion; the report gives the deepest and the shallowest excursion
 * below the line. Each script file given runs once, the line out of reach,
 * and the report gives how deep it went from the evaluation's start: the
 * room an ordinary evaluation works in.
 *
 * The evaluator's diagnostics go to standard output, the report to
 * standard error.
 */
#ifndef ORVISTO_BENCH_PACSTACKDEPTH_H
#define ORVISTO_BENCH_PACSTACKDEPTH_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"
#include "Common/StackBounds.h"

namespace pacstack {

const size_t STACK_BYTES = 16 * 1024 * 1024;
const uint32_t SWEEP_SPAN = 192 * 1024;
/* Finely over the first FINE_SPAN, where the phase of a recursion matters,
 * then coarsely: a collection's marking goes down tens of kilobytes. */
const uint32_t FINE_SPAN = 12 * 1024;
const uint32_t SWEEP_STEP = 192;
const uint32_t COARSE_STEP = 1024;
/* The first line lies this far above where the shape went by itself. */
const uint32_t SWEEP_START = 1024;
/* The painting stops this far above the stack's end: the system's guard is
 * not to be touched, and no excursion comes near. */
const uintptr_t UNPAINTED_BOTTOM = 64 * 1024;
const unsigned char PAINT = 0xA5;
const size_t PAGE = 4096;

struct Shape {
    const char* name;
    const char* body; /* of FindProxyForURL */
};

/* Every road to the native stack that a script chooses the depth of. */
const Shape SHAPES[] = {
    {"regexp compile, 9,990 nested groups",
     "var r = new RegExp('('.repeat(9990) + 'a' + ')'.repeat(9990));"
     " return r.test('a') ? 'DIRECT' : 'DIRECT';"},
    {"regexp match, (?:(a)|b)* on 2,500 letters",
     "return /^(?:(a)|b)*$/.test('ab'.repeat(1250)) ? 'DIRECT' : 'DIRECT';"},
    {"regexp match, 5,000 nested groups",
     "var r = new RegExp('('.repeat(5000) + 'a' + ')'.repeat(5000));"
     " return r.test('a') ? 'DIRECT' : 'DIRECT';"},
    {"helper re-entered through toString",
     "var n = 0; var o = { toString: function () { n++; isPlainHostName(o); return 'x'; } };"
     " isPlainHostName(o); return 'DIRECT';"},
    {"JSON.parse of nested arrays", "JSON.parse('['.repeat(100000)); return 'DIRECT';"},
    {"JSON.stringify of nested arrays",
     "var a = []; for (var i = 0; i < 100000; i++) a = [a]; return JSON.stringify(a);"},
    {"plain recursion", "function f(n) { return f(n + 1) + 1; } return f(0);"},
    {"recursion through a built-in", "function f() { return [0].map(f); } f(); return 'DIRECT';"},
    {"recursion through a sort comparator",
     "function f() { [2, 1].sort(function (a, b) { f(); return a - b; }); } f(); return 'DIRECT';"},
    {"compiler, nested brackets",
     "return eval('['.repeat(100000) + ']'.repeat(100000)) ? 'DIRECT' : 'DIRECT';"},
    {"compiler, nested functions",
     "return eval('(function () {'.repeat(3000) + '})'.repeat(3000)) ? 'DIRECT' : 'DIRECT';"},
    {"compiler, nested blocks",
     "return eval('{'.repeat(100000) + '}'.repeat(100000)) ? 'DIRECT' : 'DIRECT';"},
    {"every helper at the edge",
     "function f() { try { [0].map(f); } catch (e) {"
     " dnsResolve('localhost'); myIpAddress(); isResolvable('localhost');"
     " isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0'); shExpMatch('http://a.b/c', '*a*b*');"
     " dnsDomainIs('a.b', '.b'); localHostOrDomainIs('a', 'a.b'); dnsDomainLevels('a.b.c');"
     " weekdayRange('MON', 'FRI'); dateRange(1, 'JAN', 2000, 31, 'DEC', 3000);"
     " timeRange(0, 24); dnsResolveEx('localhost'); myIpAddressEx();"
     " isInNetEx('10.1.2.3', '10.0.0.0/8'); sortIpAddressList('10.0.0.2;10.0.0.1');"
     " (1.2345e-300).toString(3); String(12345.678e200); 'x'.replace(/x/, 'y'); } }"
     " f(); return 'DIRECT';"},
    {"error made at the edge",
     "function f() { try { [0].map(f); } catch (e) { new Error('x' + e).stack; throw e; } } f();"},
    {"collection at the edge of deep objects",
     "var l = null; for (var i = 0; i < 200000; i++) l = { next: l };"
     " function f() { try { [0].map(f); } catch (e) { Duktape.gc(); } } f(); return 'DIRECT';"},
};

inline std::string ScriptOf(const char* body)
{
    return std::string("function FindProxyForURL(url, host) {\n") + body + "\n}\n";
}

/* Paints the stack from below the caller's frame down to the bottom, a page
 * at a time downwards: a Windows stack commits its pages as a guard page is
 * touched from above. */
__attribute__((noinline)) inline void Paint(uintptr_t bottom)
{
    uintptr_t top = (ORVISTO_STACK_HERE() - 2 * PAGE) & ~(uintptr_t)(PAGE - 1);
    for (uintptr_t at = top; at > bottom; at -= PAGE)
        memset(reinterpret_cast<void*>(at - PAGE), PAINT, PAGE);
}

/* The lowest address above bottom whose word lost the paint. */
inline uintptr_t LowestTouched(uintptr_t bottom, uintptr_t top)
{
    for (uintptr_t at = bottom; at + sizeof(uint64_t) <= top; at += sizeof(uint64_t)) {
        uint64_t word;
        memcpy(&word, reinterpret_cast<void*>(at), sizeof word);
        uint64_t painted;
        memset(&painted, PAINT, sizeof painted);
        if (word != painted)
            return at;
    }
    return top;
}

struct Depth {
    int result;
    uintptr_t start; /* the frame that called the evaluation */
    uintptr_t lowest;
};

/* One evaluation on freshly painted stack. */
__attribute__((noinline)) inline Depth Measure(const std::string& script, uint32_t margin,
                                               uintptr_t lowEnd)
{
    Depth depth;
    Paint(lowEnd + UNPAINTED_BOTTOM);
    PacLimits limits = {PAC_TIME_LIMIT_MS, PAC_HEAP_LIMIT_BYTES};
    limits.stackMargin = margin;
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    depth.start = ORVISTO_STACK_HERE();
    depth.result =
        EvaluatePacScriptWithin(limits, script.data(), static_cast<uint32_t>(script.size()),
                                "http://www.example.com/", "www.example.com", &list);
    FreeProxyList(&list);
    depth.lowest = LowestTouched(lowEnd + UNPAINTED_BOTTOM, depth.start);
    return depth;
}

inline void MeasureShape(const Shape& shape, uintptr_t lowEnd)
{
    const std::string script = ScriptOf(shape.body);
    const uint32_t outOfReach = 64 * 1024;
    const Depth alone = Measure(script, outOfReach, lowEnd);
    long deepest = 0, shallowest = 0;
    int failures = 0, runs = 0;
    for (uint32_t offset = SWEEP_START; offset < SWEEP_START + SWEEP_SPAN;
         offset += offset < SWEEP_START + FINE_SPAN ? SWEEP_STEP : COARSE_STEP) {
        const uintptr_t line = alone.lowest + offset;
        /* A shape that goes no deeper than an ordinary evaluation cannot
         * have its line there: the evaluation would be refused. */
        if (line + PAC_STACK_WORK_BYTES > alone.start)
            break;
        const Depth depth = Measure(script, static_cast<uint32_t>(line - lowEnd), lowEnd);
        const long below = static_cast<long>(line) - static_cast<long>(depth.lowest);
        if (runs == 0 || below > deepest)
            deepest = below;
        if (runs == 0 || below < shallowest)
            shallowest = below;
        failures += !depth.result;
        runs++;
    }
    if (runs == 0) {
        fprintf(stderr, "%-44s %8lu (alone: result %d; too shallow for a line)\n", shape.name,
                static_cast<unsigned long>(alone.start - alone.lowest), alone.result);
        return;
    }
    fprintf(stderr, "%-44s %8lu %6ld %6ld (alone: result %d; with the line %d of %d failed)\n",
            shape.name, static_cast<unsigned long>(alone.start - alone.lowest), deepest, shallowest,
            alone.result, failures, runs);
}

inline void MeasureScript(const char* path, uintptr_t lowEnd)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string script = read.str();
    const Depth depth = Measure(script, PAC_STACK_MARGIN_BYTES, lowEnd);
    fprintf(stderr, "%-44s %6lu bytes from the start (result %d)\n", path,
            static_cast<unsigned long>(depth.start - depth.lowest), depth.result);
}

struct Arguments {
    int count;
    char** values;
};

/* The thread's work: runs on a stack of STACK_BYTES. */
inline int RunOnThisThread(const Arguments& arguments)
{
    uintptr_t lowEnd = 0;
    if (!FindStackLowEnd(&lowEnd)) {
        fprintf(stderr, "the stack's end is not known\n");
        return 1;
    }
    fprintf(stderr, "stack: %lu KiB from here to its end; margin now %u, work room %u bytes\n",
            static_cast<unsigned long>((ORVISTO_STACK_HERE() - lowEnd) / 1024),
            PAC_STACK_MARGIN_BYTES, PAC_STACK_WORK_BYTES);
    fprintf(stderr, "%-44s %8s %6s %6s\n", "shape", "alone", "most", "least");
    for (const Shape& shape : SHAPES)
        MeasureShape(shape, lowEnd);
    for (int i = 1; i < arguments.count; i++)
        MeasureScript(arguments.values[i], lowEnd);
    return 0;
}

} // namespace pacstack

#endif

// What a Windows debugger makes of Orvisto.dll's PDB, through the system's
// own symbol handler (dbghelp): the module's symbols come from the PDB, and
// an address inside an exported and an internal routine gives the routine's
// name, its source file and a line within it.
#include <gtest/gtest.h>

#include <windows.h>

#include <dbghelp.h>

#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>

#include "OrvistoHost.h"

namespace {

struct Routine {
    const char* name; /* as the symbol handler names it */
    bool exported;    /* its address from GetProcAddress, else by name */
    const char* file; /* its source file from the top of the tree */
};

struct Lines {
    unsigned long first = 0, last = 0;
};

/* The lines of the routine's definition in the source tree: from the line
 * that names it at the start of a definition to the first closing brace in
 * the first column after it. */
Lines DefinitionLines(const Routine& routine)
{
    const char* source = getenv("ORVISTO_SOURCE_DIR");
    std::ifstream in(std::string("Z:") + (source ? source : "") + "/" + routine.file);
    const std::string call = std::string(routine.name) + "(";
    Lines lines;
    std::string text;
    for (unsigned long n = 1; std::getline(in, text); n++) {
        if (!lines.first && text.find(call) != std::string::npos && text[0] != ' ' &&
            text.back() != ';')
            lines.first = n;
        else if (lines.first && text[0] == '}')
            return lines.last = n, lines;
    }
    return Lines{};
}

/* The file name as the PDB gives it: the tree's folders with backslashes. */
std::string PdbName(const char* file)
{
    std::string name = file;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

class PdbSymbols : public ::testing::Test {
protected:
    void SetUp() override
    {
        dll_ = LoadOrvisto().dll;
        ASSERT_NE(dll_, nullptr);
        SymSetOptions(SYMOPT_LOAD_LINES | SYMOPT_UNDNAME | SYMOPT_FAIL_CRITICAL_ERRORS);
        // The search path is the DLL's folder, where its PDB stands.
        ASSERT_TRUE(SymInitialize(process_, ".", FALSE)) << GetLastError();
        base_ = SymLoadModuleEx(process_, nullptr, "Orvisto.dll", nullptr,
                                reinterpret_cast<DWORD64>(dll_), 0, nullptr, 0);
        ASSERT_NE(base_, 0u) << GetLastError();
    }
    void TearDown() override { SymCleanup(process_); }

    DWORD64 AddressOf(const Routine& routine)
    {
        if (routine.exported)
            return reinterpret_cast<DWORD64>(
                reinterpret_cast<void*>(GetProcAddress(dll_, routine.name)));
        char block[sizeof(SYMBOL_INFO) + MAX_SYM_NAME] = {};
        SYMBOL_INFO* symbol = reinterpret_cast<SYMBOL_INFO*>(block);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        std::string qualified = std::string("Orvisto!") + routine.name;
        return SymFromName(process_, qualified.c_str(), symbol) ? symbol->Address : 0;
    }

    HANDLE process_ = GetCurrentProcess();
    HMODULE dll_ = nullptr;
    DWORD64 base_ = 0;
};

TEST_F(PdbSymbols, TheModuleIsDescribedByItsPdb)
{
    IMAGEHLP_MODULE64 module = {};
    module.SizeOfStruct = sizeof module;
    ASSERT_TRUE(SymGetModuleInfo64(process_, base_, &module)) << GetLastError();
    EXPECT_EQ(module.SymType, SymPdb);
    EXPECT_STREQ(module.LoadedPdbName + strlen(module.LoadedPdbName) - strlen("Orvisto.dll.pdb"),
                 "Orvisto.dll.pdb");
    EXPECT_TRUE(module.LineNumbers);
}

TEST_F(PdbSymbols, AnAddressInsideARoutineGivesItsNameFileAndLine)
{
    const Routine routines[] = {
        {"OrvistoGetInterface", true, "DLL/ExportsWin.cpp"},
        {"SplitUrl", false, "proxy/SplitUrl.cpp"},
    };
    for (const Routine& routine : routines) {
        SCOPED_TRACE(routine.name);
        DWORD64 start = AddressOf(routine);
        ASSERT_NE(start, 0u);
        DWORD64 inside = start + 4;

        char block[sizeof(SYMBOL_INFO) + MAX_SYM_NAME] = {};
        SYMBOL_INFO* symbol = reinterpret_cast<SYMBOL_INFO*>(block);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        ASSERT_TRUE(SymFromAddr(process_, inside, &displacement, symbol)) << GetLastError();
        EXPECT_STREQ(symbol->Name, routine.name);
        EXPECT_EQ(displacement, 4u);

        IMAGEHLP_LINE64 line = {};
        line.SizeOfStruct = sizeof line;
        DWORD column = 0;
        ASSERT_TRUE(SymGetLineFromAddr64(process_, inside, &column, &line)) << GetLastError();
        const std::string file = line.FileName, wanted = PdbName(routine.file);
        ASSERT_GE(file.size(), wanted.size());
        EXPECT_EQ(file.substr(file.size() - wanted.size()), wanted);
        const Lines body = DefinitionLines(routine);
        ASSERT_NE(body.first, 0u) << "no definition of " << routine.name << " in " << routine.file;
        EXPECT_GE(line.LineNumber, body.first);
        EXPECT_LE(line.LineNumber, body.last);
    }
}

} // namespace

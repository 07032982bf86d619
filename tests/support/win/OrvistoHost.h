/* Loading Orvisto.dll the way a host does, for the tests. */
#ifndef ORVISTO_TEST_ORVISTOHOST_H
#define ORVISTO_TEST_ORVISTOHOST_H

#include <windows.h>

#include "Orvisto.h"
#include "tools/ToolLibrary.h"

/* The tests load the DLL as the host tool does. */
using OrvistoHost = ToolLibrary;

/* Loads Orvisto.dll from the test program's folder (once per process) and
 * starts capturing its events. A field is null when the DLL or that export
 * is missing: the tests say which. */
const OrvistoHost& LoadOrvisto();

class OrvistoBase;

/* The connector base for tests that call the library's routines linked into
 * the test program (the routines use none of its state). */
const OrvistoBase& LinkedConnector();

/* A new connector; null on failure. */
IOrvisto* NewConnector();

/* One connector for the whole test program, made on first use; null on
 * failure. */
IOrvisto* SharedConnector();

#endif

/* Where the body of a 2xx answer goes. Platform-free. */
#ifndef ORVISTO_BODYTARGET_H
#define ORVISTO_BODYTARGET_H

#include "Orvisto.h"

struct BodyTarget {
    ByteBuffer* response; /* the body in memory, or null */
    const char* fileName; /* the body written to this file, or null */
};

#endif

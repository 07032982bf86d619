/* Writing a body to a file. Windows only. */
#ifndef ORVISTO_FILEWRITER_H
#define ORVISTO_FILEWRITER_H

#include <stdint.h>

/* Creates path anew and writes length bytes; 1 when all were written, else 0.
 * A file written short is deleted; a file that cannot be created is left. */
int WriteBufferToFile(const char* path, const unsigned char* data, uint32_t length);

#endif

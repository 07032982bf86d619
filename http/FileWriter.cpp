#include "FileWriter.h"

int WriteBufferToFile(const char*, const unsigned char*, uint32_t) { return 0; }

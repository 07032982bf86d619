/*
 * The connector's machinery base. Every routine on the request path takes the
 * connector as a const OrvistoBase& first argument and uses none of its state.
 */
#ifndef ORVISTO_ORVISTOBASE_H
#define ORVISTO_ORVISTOBASE_H

#include <stdint.h>

class OrvistoBase {
public:
    OrvistoBase();
    virtual ~OrvistoBase();

    uint32_t codePage; /* 0 or 65001; changes nothing else */
};

#endif

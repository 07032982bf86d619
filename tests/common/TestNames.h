/* Host names for tests that must not reach any name server. */
#ifndef ORVISTO_TEST_TESTNAMES_H
#define ORVISTO_TEST_TESTNAMES_H

/* A label longer than 63 bytes cannot be put into a DNS query, so the
 * resolver refuses this name on the spot: the look-up fails without a single
 * packet leaving the machine (a short unknown name would be sent to the
 * configured name server). */
#define UNRESOLVABLE_HOST \
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.invalid"

#endif

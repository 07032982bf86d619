/* The files the loopback peers make, as the Windows tests read them. */
#ifndef ORVISTO_TEST_PEERFILES_H
#define ORVISTO_TEST_PEERFILES_H

#include <string>

/* A file under the folder of peer (e.g. "transport", "www/static/big.bin"),
 * as a Windows path through Wine's drive for the Unix root. */
std::string PeerFile(const std::string& peer, const std::string& relative);

/* The whole file, or an empty string when it cannot be read. */
std::string ReadWholeFile(const std::string& path);

#endif

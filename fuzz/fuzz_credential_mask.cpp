/*
 * The credential mask over arbitrary bytes with one form of the secret put
 * in them. The input gives the form (an index into the plain encodings of
 * tests/support/SecretSearch.h, which know nothing of the mask), where it
 * goes, an output limit, whether the secret is known from a record or only
 * from the request's Basic value, the user and password, and the bytes.
 * What the mask gives must hold no encoding of the password or of
 * "user:password", must not end in the first 4 or more characters of one,
 * and cut by a limit must be the start of what it gives without one.
 */
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/CredentialMask.h"
#include "Common/Wipe.h"
#include "FuzzCheck.h"
#include "SecretSearch.h"

namespace {

const size_t FIXED_BYTES = 4;

/* The byte the marker is made of: a secret that holds it could be formed by
 * the markers themselves. */
const char MARKER_BYTE = MASK_MARKER[0];

/* Every literal encoding of secret that the mask must hide. */
std::vector<std::string> Encodings(const std::string& secret)
{
    std::vector<std::string> all;
    for (const std::string& form : SearchedForms(secret)) {
        all.push_back(form);
        all.push_back(PercentEncodeAll(form));
        all.push_back(PercentEncodeAll(form, true));
        all.push_back(Utf16(form));
        all.push_back(Utf16(form, true));
    }
    return all;
}

std::string Masked(const std::string& data, const MaskSecrets& secrets, uint32_t limit)
{
    ByteBuffer out = {0, nullptr};
    FUZZ_CHECK(MaskCredentials(reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<uint32_t>(data.size()), &secrets, limit, &out) == 1);
    std::string masked(reinterpret_cast<const char*>(out.data), out.length);
    WipeAndFreeByteBuffer(&out);
    return masked;
}

/* The next zero-terminated field of the input, or all that is left. */
std::string Field(const char** at, const char* end)
{
    const char* zero = static_cast<const char*>(memchr(*at, 0, static_cast<size_t>(end - *at)));
    const char* stop = zero ? zero : end;
    std::string field(*at, stop);
    *at = zero ? zero + 1 : end;
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < FIXED_BYTES || size > 1 << 14)
        return 0;
    const char* at = reinterpret_cast<const char*>(input + FIXED_BYTES);
    const char* end = reinterpret_cast<const char*>(input + size);
    const std::string user = Field(&at, end);
    const std::string password = Field(&at, end);
    std::string data(at, end);
    const std::string credentials = user + ":" + password;
    /* A user name with a colon cannot travel in a Basic value. */
    if (password.empty() || credentials.size() > 200 || user.find(':') != std::string::npos ||
        credentials.find(MARKER_BYTE) != std::string::npos)
        return 0;

    std::vector<std::string> encodings = Encodings(password);
    for (const std::string& e : Encodings(credentials))
        encodings.push_back(e);
    const std::string& form = encodings[input[0] % encodings.size()];
    data.insert(data.size() * input[1] / 256, form);

    /* Known from the record, or only from the Basic value the request sent. */
    const std::string head =
        "GET / HTTP/1.1\r\nProxy-Authorization: Basic " + PlainBase64(credentials) + "\r\n\r\n";
    ByteBuffer request = {static_cast<uint32_t>(head.size()),
                          reinterpret_cast<unsigned char*>(const_cast<char*>(head.data()))};
    const bool fromRecord = (input[2] & 1) == 0;
    const MaskSecrets secrets = {fromRecord ? user.c_str() : nullptr,
                                 fromRecord ? password.c_str() : nullptr, &request};

    const std::string whole = Masked(data, secrets, UINT32_MAX);
    for (const std::string& e : encodings)
        FUZZ_CHECK(whole.find(e) == std::string::npos);
    for (const std::string& secret : {password, credentials}) {
        for (const std::string& shown : SearchedForms(secret)) {
            for (size_t n = SECRET_SEARCH_FRAGMENT_MIN; n < shown.size() && n <= whole.size(); n++)
                FUZZ_CHECK(whole.compare(whole.size() - n, n, shown, 0, n) != 0);
        }
    }

    const uint32_t limit = static_cast<uint32_t>(input[3]) * 8;
    FUZZ_CHECK(Masked(data, secrets, limit) == whole.substr(0, limit));
    return 0;
}

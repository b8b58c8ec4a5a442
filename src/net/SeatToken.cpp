/*
 * Turns a token into the 64 lowercase hex digits of its SHA-256, and checks a presented token by
 * hashing it again and comparing the two texts.
 */
#include "net/SeatToken.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

std::string SeatToken::hash(const std::string& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

bool SeatToken::matches(const std::string& token, const std::string& stored) {
    const std::string given = hash(token);
    // CRYPTO_memcmp reads given.size() bytes from both sides, so the sizes must be compared first.
    return stored.size() == given.size() && CRYPTO_memcmp(given.data(), stored.data(), given.size()) == 0;
}

std::string SeatToken::shortened(const std::string& text) {
    return text.substr(0, 4) + "…";
}

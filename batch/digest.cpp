/*
 * Hashes strings and files into 16 hex digits, with state carried from one add to the next, so the
 * order of calls matters.
 */
#include "batch/digest.h"

#include <cstdio>
#include <fstream>

namespace batch {

Digest& Digest::add(const std::string& bytes)
{
    for (const unsigned char byte : bytes) {
        state ^= byte;
        state *= 1099511628211ull;
    }
    return *this;
}

Digest& Digest::field(const std::string& bytes)
{
    // "ab" is hashed as "ab/2;".
    return add(bytes).add("/" + std::to_string(bytes.size()) + ";");
}

std::string Digest::hex() const
{
    // Sixteen zero-padded digits and the closing null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state));
    return text;
}

std::string fileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    Digest digest;
    std::string chunk(1 << 16, '\0');
    // The last, short chunk fails the read yet has bytes counted, so it is still added before the
    // loop ends.
    while (in.read(&chunk[0], static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        digest.add(chunk.substr(0, static_cast<std::size_t>(in.gcount())));
        if (!in)
            break;
    }
    return in.bad() ? "" : digest.hex();
}

} // namespace batch

#pragma once

#include <cstdint>
#include <string>

namespace batch {

// FNV-1a over 64 bits: enough to tell whether what a run depends on has
// changed since a result was recorded, and stable from build to build and
// machine to machine, as a cluster's nodes need.
class Digest {
public:
    Digest& add(const std::string& bytes);
    // Each field ends with its length, so that ("ab", "c") and ("a", "bc") differ.
    Digest& field(const std::string& bytes);
    std::string hex() const;

private:
    std::uint64_t state = 14695981039346656037ull;
};

// The digest of a file's bytes, or "" when it cannot be read.
std::string fileDigest(const std::string& path);

} // namespace batch

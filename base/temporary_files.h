#pragma once

#include <string>

namespace base {

struct TemporaryEntry;

// The program's own temporary files and folders, known by name so that a
// stop signal that ends the program at once still removes them
// (base/stop_signals.h). A file is registered as soon as it exists and
// forgotten once it has its final name or is gone.
class RegisteredTemporary {
public:
    RegisteredTemporary() = default;
    // A folder is removed after the files, and only when it is empty.
    enum class Kind { file, folder };
    explicit RegisteredTemporary(const std::string& path, Kind kind = Kind::file);
    ~RegisteredTemporary();
    RegisteredTemporary(RegisteredTemporary&& other) noexcept;
    RegisteredTemporary& operator=(RegisteredTemporary&& other) noexcept;
    RegisteredTemporary(const RegisteredTemporary&) = delete;
    RegisteredTemporary& operator=(const RegisteredTemporary&) = delete;

    // The file is no longer the program's to remove (renamed, or removed).
    void forget();

private:
    TemporaryEntry* entry = nullptr;
};

// Removes every registered file, then every registered folder that is
// empty. Safe in a signal handler: it takes no lock and allocates nothing.
void removeRegisteredTemporaries() noexcept;

} // namespace base

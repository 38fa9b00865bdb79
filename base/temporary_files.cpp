#include "base/temporary_files.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace base {

// A name in a list that a signal handler walks while the program goes on.
// Entries are published whole and never freed, only reused, so the handler
// never reads freed memory; the list is about as long as the most
// temporaries the program had at once. An entry reused while a handler on another thread
// reads it can at worst give a mixture of two hidden temporary names.
struct TemporaryEntry {
    std::atomic<bool> live{false};
    RegisteredTemporary::Kind kind = RegisteredTemporary::Kind::file;
    std::size_t capacity = 0;
    char* path = nullptr;
    TemporaryEntry* next = nullptr; // set before the entry is published, then fixed
};

namespace {

std::atomic<TemporaryEntry*> first_entry{nullptr};
static_assert(std::atomic<TemporaryEntry*>::is_always_lock_free, "signal handlers need lock-free state");
static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need lock-free state");

// Only for registering and forgetting; the handler takes no lock.
std::mutex& listMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The entries forgotten, to be used again: a program that holds thousands
// of temporaries at once (the frames of a long video) registers each in
// constant time.
std::vector<TemporaryEntry*>& freeEntries()
{
    static std::vector<TemporaryEntry*> entries;
    return entries;
}

TemporaryEntry* claimEntry(std::size_t length)
{
    auto& free_entries = freeEntries();
    if (!free_entries.empty() && free_entries.back()->capacity > length) {
        TemporaryEntry* entry = free_entries.back();
        free_entries.pop_back();
        return entry;
    }
    auto* entry = new TemporaryEntry;
    entry->capacity = length + 1 < 256 ? 256 : length + 1;
    entry->path = new char[entry->capacity];
    entry->path[0] = '\0';
    entry->next = first_entry.load();
    first_entry.store(entry);
    return entry;
}

} // namespace

RegisteredTemporary::RegisteredTemporary(const std::string& path, Kind kind)
{
    const std::lock_guard<std::mutex> lock(listMutex());
    entry = claimEntry(path.size());
    entry->kind = kind;
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    entry->live.store(true);
}

RegisteredTemporary::~RegisteredTemporary()
{
    forget();
}

RegisteredTemporary::RegisteredTemporary(RegisteredTemporary&& other) noexcept : entry(other.entry)
{
    other.entry = nullptr;
}

RegisteredTemporary& RegisteredTemporary::operator=(RegisteredTemporary&& other) noexcept
{
    if (this != &other) {
        forget();
        entry = other.entry;
        other.entry = nullptr;
    }
    return *this;
}

void RegisteredTemporary::forget()
{
    if (!entry)
        return;
    const std::lock_guard<std::mutex> lock(listMutex());
    entry->live.store(false);
    freeEntries().push_back(entry);
    entry = nullptr;
}

void removeRegisteredTemporaries() noexcept
{
    for (const auto kind : {RegisteredTemporary::Kind::file, RegisteredTemporary::Kind::folder})
        for (TemporaryEntry* entry = first_entry.load(); entry; entry = entry->next)
            if (entry->live.load() && entry->kind == kind) {
                if (kind == RegisteredTemporary::Kind::file)
                    ::unlink(entry->path);
                else
                    ::rmdir(entry->path);
            }
}

} // namespace base

/*
 * Places a named pipe or a symbolic link to /dev/zero at a path, and reads the process's read
 * count from /proc/self/io. RunawayGuard takes that count when it is made. A watcher thread checks
 * it every 20 ms until the destructor sets finished_ under the mutex and joins the thread.
 */
#include "testing/odd_files.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

// Any kind but kPipe is named as the link.
const char* oddFileName(OddFile kind) { return kind == OddFile::kPipe ? "a pipe" : "a link to /dev/zero"; }

void placeOddFile(const std::string& path, OddFile kind) {
    const fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::error_code ec;
    // The error code keeps a missing path from throwing; anything left in place makes mkfifo or
    // create_symlink fail and throw.
    fs::remove(p, ec);
    if (kind == OddFile::kPipe) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    } else {
        fs::create_symlink("/dev/zero", p);
    }
}

std::uint64_t processBytesRead() {
    // rchar: every read(2) of the process, this one's own included.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // Lines read as "rchar: 12345"; 0 when the file can't be read or has no such key.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

RunawayGuard::RunawayGuard(std::string what, std::uint64_t maxBytes, double seconds)
    : what_(std::move(what)), start_(processBytesRead()) {
    watcher_ = std::thread([this, maxBytes, seconds] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!finished_) {
            // The predicate wait returns true once finished_ is set, ending the thread; otherwise
            // it wakes every 20 ms to check.
            if (done_.wait_for(lock, std::chrono::milliseconds(20), [this] { return finished_; })) return;
            const std::uint64_t read = bytesRead();
            const bool late = std::chrono::steady_clock::now() > end;
            if (read > maxBytes || late) {
                std::fprintf(stderr, "%s: %s (%llu bytes read); the test is stopped\n", what_.c_str(),
                             late ? "still running" : "reads without end", static_cast<unsigned long long>(read));
                std::fflush(stderr);
                // abort ends the process at once, even when a test thread is blocked for good in a
                // read or open.
                std::abort();
            }
        }
    });
}

RunawayGuard::~RunawayGuard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so the watcher can't test the flag and then miss the notify.
        finished_ = true;
    }
    done_.notify_all();
    watcher_.join();
}

}  // namespace testing_support

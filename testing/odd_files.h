#pragma once
// Files that are no regular files, put where the program expects one of its
// own: a pipe without a writer (an open for reading that waits would hang
// for good) and a link to /dev/zero (a read without a bound would never
// end). And a guard for the step that meets them, so that such a fault fails
// the test instead of hanging it or filling the machine's memory.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

enum class OddFile { kPipe, kEndlessDevice };
inline constexpr OddFile kOddFiles[] = {OddFile::kPipe, OddFile::kEndlessDevice};
const char* oddFileName(OddFile kind);

// Replaces whatever is at `path` (its folders made as needed) by an odd
// file of that kind.
void placeOddFile(const std::string& path, OddFile kind);

// The bytes this process has read from files, pipes and devices so far:
// the kernel's count, whatever code did the reading.
std::uint64_t processBytesRead();

// While it lives, a thread watches the process: once more than `maxBytes`
// have been read since the guard was made, or `seconds` have passed, it
// says on the standard error what ran away and ends the test process.
class RunawayGuard {
public:
    explicit RunawayGuard(std::string what, std::uint64_t maxBytes = std::uint64_t(256) << 20, double seconds = 60);
    ~RunawayGuard();
    RunawayGuard(const RunawayGuard&) = delete;
    RunawayGuard& operator=(const RunawayGuard&) = delete;

    // The bytes read since the guard was made.
    std::uint64_t bytesRead() const { return processBytesRead() - start_; }

private:
    std::string what_;
    std::uint64_t start_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watcher_;
};

}  // namespace testing_support

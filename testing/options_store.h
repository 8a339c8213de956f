#pragma once
// A process-wide options store for one test's lifetime: installs a fresh
// store as `options` (empty, or loaded as at start-up) and puts back the
// one before (the program's store lives for the whole process), so code
// that reads and writes options runs as it does after start-up.
#include "framework/app/options.h"

namespace testing_support {

class OptionsStore {
public:
    OptionsStore() : previous_(options) { options = &store_; }
    // Loaded from the options file of the working folder, as Exec::init does.
    explicit OptionsStore(const char* fileName) : OptionsStore() { store_.load(fileName); }
    ~OptionsStore() { options = previous_; }
    OptionsStore(const OptionsStore&) = delete;
    OptionsStore& operator=(const OptionsStore&) = delete;

private:
    Options* previous_;
    Options store_;
};

}  // namespace testing_support

/*
 * Maps a module name to a shared-object path, then loads it, looks up its symbols and closes it
 * through the dynamic loader; failures are described in the optional `error` text.
 */
#include "platform/os/library.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include "platform/os/files.h"

namespace platform {

std::string libraryFileName(const char* name) {
    std::string file = nativePath(name);
    const std::size_t n = file.size();
    // A ".dll" ending in any letter case becomes ".so": "PLAKARD.DLL" gives "PLAKARD.so", while
    // "dll" alone is too short to match.
    if (n >= 4 && ::strcasecmp(file.c_str() + n - 4, ".dll") == 0) file.replace(n - 3, 3, "so");
    // A name without a slash gets "./", so dlopen takes it as a path beside the program instead of
    // searching the library path.
    if (!file.empty() && file.find('/') == std::string::npos) file = "./" + file;
    return file;
}

void* openLibrary(const char* name, std::string* error) {
    if (error) error->clear();
    const std::string file = libraryFileName(name);
    if (file.empty()) {
        if (error) *error = "no library name";
        return nullptr;
    }
    // The loader opens and reads whatever is there: a pipe would hold the
    // start for good and a device would be read without end.
    struct stat st;
    // A missing file passes this check, and dlopen then reports it.
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error) *error = file + " is not a regular file";
        return nullptr;
    }
    // Clears any earlier loader error, so the dlerror call below describes this dlopen only.
    dlerror();
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* why = dlerror();
        *error = why ? why : "cannot load " + file;
    }
    return handle;
}

void closeLibrary(void* library) {
    if (library) ::dlclose(library);
}

void* librarySymbol(void* library, const char* symbol) {
    if (!library || !symbol) return nullptr;
    return ::dlsym(library, symbol);
}

}  // namespace platform

/*
 * Reads the language file as three-line records (key, translation or "-", separator) into NlsEntry
 * objects kept in file order. The destructor writes the same records back through writeUserFile,
 * so the table round-trips the file. translate routes every shown text through the process-wide
 * table, except texts marked "notrans,".
 */
#include "framework/app/nls.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/app/datafiles.h"
#include "framework/app/debuglog.h"

NlsTable* nlsTable = nullptr;

NlsEntry::NlsEntry(const char* key, const char* translation)
    : NamedRecord(key), iKey(key ? key : ""), iTranslation(translation ? translation : ""), iTranslated(true) {}

NlsEntry::NlsEntry(const char* key) : NamedRecord(key), iKey(key ? key : "") {}

namespace {

// Accepts one to three ASCII letters or digits: "DE" passes, "ENG1" (four characters) and "" fail.
// The length bound keeps the code within iLanguage[4] with its terminator.
bool validCode(const char* code) {
    if (!code) return false;
    std::size_t n = std::strlen(code);
    if (n < 1 || n > 3) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(code[i]))) return false;
    return true;
}

// Lines longer than 255 characters are cut, so a longer key or translation comes back shortened.
bool readLine(FILE* f, std::string& line) { return readTextLine(f, line, 255); }

}  // namespace

NlsTable::NlsTable(const char* languageCode) {
    std::snprintf(iLanguage, sizeof iLanguage, "%s", validCode(languageCode) ? languageCode : "EN");
    std::uint64_t size = 0;
    FILE* f = openDataFile(path().c_str(), "r", kMaxFileBytes, &size);
    if (!f) return;
    if (size > kMaxFileBytes)
        debugPrintfSI("ERROR: language file %s is too large; only its first %d bytes are read\n", path().c_str(),
                      static_cast<int>(kMaxFileBytes));
    std::string key, translation, separator;
    // A translation of "-" makes an untranslated entry, whose getText gives the key; a key with no
    // translation line after it ends the reading.
    while (readLine(f, key)) {
        if (!readLine(f, translation)) break;  // a key without translation line
        readLine(f, separator);                // may be missing at the end
        iEntries.push_back(translation == "-" ? std::make_unique<NlsEntry>(key.c_str())
                                              : std::make_unique<NlsEntry>(key.c_str(), translation.c_str()));
    }
    std::fclose(f);
}

NlsTable::~NlsTable() {
    std::string content;
    for (const auto& e : iEntries) {
        const char* k = e->getKey();
        // Entries with an empty key, or one beginning with a blank, are left out of the written
        // file.
        if (!*k || *k == ' ') continue;
        content += std::string(k) + '\n' + (e->isTranslated() ? e->getText() : "-") + "\n===\n";
    }
    // A failed write is logged by the writer, which keeps the old file.
    (void)writeUserFile(path().c_str(), content);
}

int NlsTable::size() const { return static_cast<int>(iEntries.size()); }
// `index` must lie in [0, size()); there is no bounds check.
NlsEntry* NlsTable::entryAt(int index) const { return iEntries[static_cast<std::size_t>(index)].get(); }
std::string NlsTable::path() const { return std::string("system/nls/") + iLanguage; }

const char* translate(const char* name, const char* text) {
    if (!nlsTable || !text) return text;
    // A "notrans," text loses its eight-character marker and skips the lookup; a "notrans," name
    // returns the text unchanged.
    if (std::strncmp(text, "notrans,", 8) == 0) return text + 8;
    if (name && std::strncmp(name, "notrans,", 8) == 0) return text;
    return nlsTable->lookup(text);
}

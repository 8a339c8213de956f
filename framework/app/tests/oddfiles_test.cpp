// Files of the program folder that are no regular files: the options file,
// the language file and a keyed-line file as a pipe without a writer or a
// link to /dev/zero. Each load returns at once as for a missing file (the
// other copy, when there is one, is read instead), with an "ERROR" line
// naming the file, and reads next to nothing. Files larger than their kind
// allows are read up to the bound.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/app/datafiles.h"
#include "framework/app/debuglog.h"
#include "framework/app/messagebox.h"
#include "framework/app/nls.h"
#include "framework/app/options.h"
#include "platform/os/files.h"
#include "testing/odd_files.h"
#include "testing/program_folder.h"

using testing_support::OddFile;
using testing_support::ProgramFolder;

namespace {

// One load in a program folder of its own with the debug log on: `lay`
// lays out the folder, the odd file then takes `oddPath`, and `load` runs
// under the runaway guard. The "ERROR" lines of the run.
struct OddCase {
    const char* name;
    const char* oddPath;
    std::function<void(ProgramFolder&)> lay;
    std::function<void()> load;
};

std::string runOddCase(const OddCase& c, OddFile kind, std::uint64_t* bytesRead) {
    ProgramFolder folder;
    folder.write("test.env", "");
    debugLogResetForTests();
    if (c.lay) c.lay(folder);
    testing_support::placeOddFile(folder.path() + "/" + c.oddPath, kind);
    {
        testing_support::RunawayGuard guard(std::string(c.name) + " with " + testing_support::oddFileName(kind));
        c.load();
        *bytesRead = guard.bytesRead();
    }
    debugLogResetForTests();
    return folder.read("error.txt");
}

// The message boxes shown meanwhile.
struct BoxCatcher {
    BoxCatcher() {
        setMessageBoxHandler([this](const char*, const char* text, MessageBoxKind) { texts += text; });
    }
    ~BoxCatcher() { setMessageBoxHandler({}); }
    std::string texts;
};

TEST(OddFiles, LoadsPassThemByAsMissingFiles) {
    const OddCase cases[] = {
        {"user options over shipped ones", "user/options_vurn.gkv",
         [](ProgramFolder& f) { f.write("system/options_vurn.gkv", "shipped 1\n"); },
         [] {
             BoxCatcher boxes;
             Options o;
             o.load("options_vurn.gkv");
             EXPECT_EQ(o.getInt("shipped"), 1);
             EXPECT_EQ(boxes.texts, "");
         }},
        {"shipped options alone", "system/options_vurn.gkv", nullptr,
         [] {
             BoxCatcher boxes;
             Options o;
             o.load("options_vurn.gkv");
             EXPECT_EQ(o.size(), 0u);
             EXPECT_EQ(boxes.texts, "Options file created from scratch.");
         }},
        {"the user's language file", "user/nls/EN",
         [](ProgramFolder& f) { f.write("system/nls/EN", "File\nDatei\n===\n"); },
         [] {
             NlsTable t("EN");
             ASSERT_EQ(t.size(), 1);
             EXPECT_STREQ(t.entryAt(0)->getText(), "Datei");
         }},
        {"the shipped language file", "system/nls/EN", nullptr,
         [] {
             NlsTable t("EN");
             EXPECT_EQ(t.size(), 0);
         }},
        {"a keyed-line file", "system/sactions/upgrade.gkv", nullptr,
         [] { EXPECT_EQ(readKeyedLine("system/sactions/upgrade.gkv", "Command"), nullptr); }},
    };
    for (const OddCase& c : cases)
        for (OddFile kind : testing_support::kOddFiles) {
            SCOPED_TRACE(std::string(c.name) + " as " + testing_support::oddFileName(kind));
            std::uint64_t bytesRead = 0;
            const std::string errors = runOddCase(c, kind, &bytesRead);
            EXPECT_NE(errors.find(std::string("ERROR: ") + c.oddPath + " is not a regular file"), std::string::npos)
                << errors;
            EXPECT_LT(bytesRead, 1u << 20);
        }
}

// A file larger than its kind allows is read up to the bound, and the
// player learns that the rest was left out.
TEST(OddFiles, OversizedFilesAreReadUpToTheirBound) {
    const std::string filler(1000, 'x');
    std::string options = "first 1\n";
    while (options.size() <= Options::kMaxFileBytes) options += "f " + filler + "\n";
    options += "last 2\n";
    std::string language = "First\n-\n===\n";
    while (language.size() <= NlsTable::kMaxFileBytes) language += filler + "\n-\n===\n";
    language += "Last\n-\n===\n";

    ProgramFolder folder;
    folder.write("test.env", "");
    debugLogResetForTests();
    folder.write("user/options_vurn.gkv", options);
    folder.write("system/nls/EN", language);
    {
        Options o;
        o.load("options_vurn.gkv");
        EXPECT_EQ(o.getInt("first"), 1);
        EXPECT_EQ(o.getString("last"), nullptr);
        NlsTable t("EN");
        ASSERT_GT(t.size(), 1);
        EXPECT_STREQ(t.entryAt(0)->getKey(), "First");
        EXPECT_LT(t.size(), static_cast<int>(NlsTable::kMaxFileBytes / filler.size()) + 2);
    }
    debugLogResetForTests();
    const std::string errors = folder.read("error.txt");
    EXPECT_NE(errors.find("ERROR: options file system/options_vurn.gkv is too large"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ERROR: language file system/nls/EN is too large"), std::string::npos) << errors;
}

// The user's copy of a data file that is a pipe or a device counts as
// missing: the shipped copy is opened instead, and nothing waits.
TEST(OddFiles, DataFileLookUpFallsBackToTheShippedCopy) {
    for (OddFile kind : testing_support::kOddFiles) {
        SCOPED_TRACE(testing_support::oddFileName(kind));
        ProgramFolder folder;
        folder.write("system/fonts/text1d.dat", "shipped");
        testing_support::placeOddFile(folder.path() + "/user/fonts/text1d.dat", kind);
        testing_support::RunawayGuard guard("a data file look-up");
        EXPECT_TRUE(dataFileReadable("system/fonts/text1d.dat"));
        FILE* f = openDataFile("system/fonts/text1d.dat", "r", 100);
        ASSERT_NE(f, nullptr);
        char text[16] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, f), 7u);
        std::fclose(f);
        EXPECT_STREQ(text, "shipped");
        testing_support::placeOddFile(folder.path() + "/system/fonts/text1d.dat", kind);
        EXPECT_FALSE(dataFileReadable("system/fonts/text1d.dat"));
    }
}

}  // namespace

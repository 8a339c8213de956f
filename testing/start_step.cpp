/*
 * Builds one shell command from the runner, the environment and the start step's script, runs it
 * with std::system, and collects both output streams through a temporary file. That file is read
 * back and then removed.
 */
#include "testing/start_step.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/program_folder.h"

namespace testing_support {

namespace {
// One word for the shell.
std::string shellWord(const std::string& s) {
    // Single-quotes a word; each quote becomes '\'' so "it's" turns into 'it'\''s'.
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

int runStartStep(const std::string& folder, const std::vector<std::string>& env, const std::string& program,
                 std::string* output, const std::vector<std::string>& runner) {
    char tmpl[] = "/tmp/vurn-start-out-XXXXXX";
    // Only the unique name is needed: the shell opens the file by name through the redirection.
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    std::string cmd;
    // Runner words come first, so env, bash and the step all run under it.
    for (const std::string& word : runner) cmd += shellWord(word) + " ";
    cmd += "env VURNORVEXI_BUILD_DIR=" + shellWord(VURN_BUILD_DIR);
    for (const std::string& e : env) cmd += " " + shellWord(e);
    cmd += " bash " + shellWord(sourceDir() + "/tools/start.sh") + " " + shellWord(folder);
    if (!program.empty()) cmd += " sh -c " + shellWord(program);
    // Input comes from /dev/null so the step can't wait on a terminal.
    cmd += " >" + shellWord(tmpl) + " 2>&1 </dev/null";
    // The value std::system returns, which on POSIX is a wait status.
    const int status = std::system(cmd.c_str());
    std::ifstream in(tmpl, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (output) *output = all.str();
    std::remove(tmpl);
    return status;
}

long endedProcess() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    // The fallback when pid_max can't be read; one more than the largest number is above any
    // process.
    long most = 4194304;
    in >> most;
    return most + 1;
}

}  // namespace testing_support

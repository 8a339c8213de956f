// A hostile version page against the upgrade check: how long the window's
// thread is held by the check's result, the one piece of the check that
// runs there (on a main tick, all at once). The stand-in upgrade service
// serves each page from its root folder; the program's start-up asks for it
// as it always does, and once the reply is in, the main tick's handling of
// it (Exec::checkUpgradeResult: the list read, every listed file checked
// on disk) is timed. Each page fills the 4 MiB the program reads of a
// reply:
//   - the advertising module named on every line with its own size (so
//     that every line would lead to its sum);
//   - the module on every line with sizes that differ;
//   - an endless list of names, cut at 4 MiB;
// and, for scale, a real list of the shipped files. Every page is read
// with the debug log off (a player's run) and on (test mode, a log line
// for each look at a file). The pause should stay well below the 50 ms of
// a 20-frames-a-second window.
//
// Run from the top of the source tree, after a build (it takes the
// stand-in module from build/ when it is there):
//     build/bench/upgrade_list_bench [--runs N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "framework/app/debuglog.h"
#include "framework/app/exec.h"
#include "framework/app/messagebox.h"
#include "framework/core/supercore.h"
#include "framework/net/communicator.h"
#include "framework/util/vector.h"
#include "platform/os/thread.h"
#include "services/upgrade/upgradebutton.h"
#include "services/upgrade/upgradelist.h"
#include "standin/upgrade-server/upgrade_server.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPageBytes = 4 * 1024 * 1024;
constexpr double kFrameBudgetMs = 50.0;
// The page the program asks for, below the service's root.
const char* const kPagePath = "upgrades/vurnorvex_windows_1.01.html";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// A version page: its head, then file lines made by `line` (from 0 on)
// until the page holds the program's 4 MiB of a reply.
std::string fillPage(const std::function<std::string(long long)>& line) {
    std::string page = "*VER: 1.02\n*START\n";
    for (long long i = 0; page.size() < kPageBytes; ++i) page += line(i) + "\n";
    return page;
}

struct Page {
    const char* what;
    std::string text;
};

// One run: start-up asks for the page, and once the reply is in, the main
// tick's handling of it is timed. Wall-clock and CPU milliseconds.
struct Pause {
    double wallMs = 0;
    double cpuMs = 0;
    std::uint64_t sums = 0;
    int queued = 0;
};

Pause checkOnce() {
    Exec* exec = new Exec();
    Pause p;
    if (exec->checkRequest()) {
        while (!exec->checkRequest()->isDone()) platform::sleepMs(5);
        const std::uint64_t sums0 = upgradeSumsMade();
        const double cpu0 = bench::cpuMillis();
        const auto t0 = std::chrono::steady_clock::now();
        exec->checkUpgradeResult();
        p.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        p.cpuMs = bench::cpuMillis() - cpu0;
        p.sums = upgradeSumsMade() - sums0;
        Communicator* holder = exec->upgradeListHolder();
        p.queued = holder && holder->downloadList() ? holder->downloadList()->size() : 0;
    } else {
        std::printf("the check did not start\n");
    }
    exec->uninit();
    delete exec;
    delete coreLibrary;  // as the shut-down road without a main core does
    coreLibrary = nullptr;
    return p;
}

// A program folder of its own, with the shipped data and an advertising
// module, as the working folder.
fs::path makeProgramFolder(const fs::path& top) {
    char name[] = "/tmp/vurn-upgrade-bench-XXXXXX";
    if (!mkdtemp(name)) return {};
    const fs::path dir = name;
    fs::copy(top / "data/system", dir / "system", fs::copy_options::recursive);
    fs::create_directories(dir / "user" / "nls");
    const fs::path module = top / "build/standin/ad-module/plakard.so";
    if (fs::exists(module)) {
        fs::copy_file(module, dir / "plakard.so");
    } else {
        std::mt19937 random(7);
        std::string bytes(1 << 20, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        std::ofstream(dir / "plakard.so", std::ios::binary) << bytes;
    }
    std::ofstream(dir / "user" / "options_vurn.gkv") << "dontCheckUpgrade 0\n";
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));
    const fs::path top = fs::current_path();
    if (!fs::exists(top / "data/system")) {
        std::printf("run upgrade_list_bench from the top of the source tree\n");
        return 1;
    }
    const fs::path folder = makeProgramFolder(top);
    if (folder.empty()) return 1;
    fs::current_path(folder);

    const std::string module = readFile("plakard.so");
    const long long moduleSize = static_cast<long long>(module.size());
    std::vector<Page> pages;
    pages.push_back({"the module on every line",
                     fillPage([&](long long) { return "plakard.so " + std::to_string(moduleSize) + " 0 e"; })});
    pages.push_back({"the module, sizes that differ", fillPage([&](long long i) {
                         return "plakard.so " + std::to_string(moduleSize + 1 + i) + " 0 e";
                     })});
    pages.push_back({"an endless list of names",
                     fillPage([](long long i) { return "system/docs/x" + std::to_string(i) + ".html 1 0 e"; })});
    std::string shipped = "*VER: 1.02\n*START\n";
    for (const auto& entry : fs::recursive_directory_iterator("system")) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = readFile(entry.path());
        shipped += entry.path().generic_string() + " " + std::to_string(bytes.size()) + " " +
                   hex(standin::listWordSum(bytes)) + " e\n";
    }
    pages.push_back({"the shipped files (a real list)", shipped + "*END\n"});

    standin::UpgradeServerOptions o;
    o.root = (folder / "served").string();
    fs::create_directories(folder / "served" / "upgrades");
    standin::UpgradeServer service(o);
    if (!service.start()) {
        std::printf("the stand-in upgrade service did not start\n");
        return 1;
    }
    setenv("VURNORVEXI_UPGRADE_HOST", "127.0.0.1", 1);
    setenv("VURNORVEXI_UPGRADE_HTTP_PORT", std::to_string(service.httpPort()).c_str(), 1);
    setMessageBoxHandler([](const char*, const char*, MessageBoxKind) {});
    installUpgradeService();

    std::printf("the window's pause for a version page (the module is %lld bytes; %d runs each)\n", moduleSize, runs);
    for (const bool logOn : {false, true}) {
        if (logOn)
            std::ofstream("test.env") << "";
        else
            fs::remove("test.env");
        debugLogResetForTests();  // the log decides afresh
        for (const Page& page : pages) {
            std::ofstream(folder / "served" / kPagePath, std::ios::binary | std::ios::trunc) << page.text;
            Pause longest;
            for (int r = 0; r < runs; ++r) {
                const Pause p = checkOnce();
                if (p.wallMs >= longest.wallMs) longest = p;
            }
            std::printf(
                "  log %-3s %-32s %8.1f KiB  longest pause %8.2f ms (cpu %8.2f ms, %s %.0f ms)  %llu sums, "
                "%d queued\n",
                logOn ? "on" : "off", page.what, static_cast<double>(page.text.size()) / 1024.0, longest.wallMs,
                longest.cpuMs, longest.wallMs < kFrameBudgetMs ? "within" : "OVER", kFrameBudgetMs,
                static_cast<unsigned long long>(longest.sums), longest.queued);
            // A run with the log on writes it for every run: start afresh.
            if (logOn) {
                debugLogResetForTests();
                fs::remove("note.txt");
            }
        }
    }
    service.stop();
    debugLogResetForTests();
    fs::current_path(top);
    fs::remove_all(folder);
    return 0;
}

// A game server that floods the main window: the time the window's thread
// spends on each message, and the longest single pump of the protocol
// core's inbox (the time the window cannot paint or take a click). Each
// flood is a stream the protocol core's thread reads as fast as it can:
// 100,000 lobby rows (the lobby holds its 5,000 and refuses the rest), a
// mark, an unmark and a removal of each row held, and 100,000 chat lines
// (the chat keeps its latest 5,000). The ticks come as fast as the thread
// works them off, so the figures are the window's own cost, not the pace
// of the 500 ms tick. A pump should stay well below the 50 ms of a
// 20-frames-a-second window.
//
// Run from the top of the source tree, on a display:
//     tools/with-xvfb.sh build/bench/flood_bench
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/cpu_clock.h"
#include "framework/app/messagebox.h"
#include "framework/app/options.h"
#include "framework/core/supercore.h"
#include "game/match/advancedlistcore.h"
#include "game/match/orvexmaincore.h"
#include "game/protocol/codec.h"
#include "game/protocol/orvexcom.h"
#include "platform/ui/ui.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFlood = 100000;
constexpr double kFrameBudgetMs = 50.0;

std::string bytes(const MessageBytes& m) { return std::string(m.begin(), m.end()); }

// The server's side of the connection: one prepared stream, handed out as
// fast as the protocol thread asks for it.
class StreamSocket : public OrvexSocket {
public:
    explicit StreamSocket(const std::string* stream) : stream_(stream) {}
    void setPollMode() override {}
    void send(const void*, int) override {}
    char* recv(int length, int* count, char* buffer) override {
        const std::size_t n = std::min(static_cast<std::size_t>(length), stream_->size() - at_);
        std::memcpy(buffer, stream_->data() + at_, n);
        at_ += n;
        *count = static_cast<int>(n);
        return n > 0 ? buffer : nullptr;
    }
    void reconnect() override {}
    void disconnect() override {}
    int isBroken() const override { return 0; }
    int isClosed() const override { return 0; }

private:
    const std::string* stream_;
    std::size_t at_ = 0;
};

// Hands every message on to the main core's own handler, counting them.
class CountingHandler : public OrvexMessageHandler {
public:
    explicit CountingHandler(OrvexMessageHandler& to) : to_(to) {}
    long long handled = 0;

    void addNewPlayer(uint32_t a, uint32_t b, const char* t, const char* h) override {
        ++handled, to_.addNewPlayer(a, b, t, h);
    }
    void markListRow(uint32_t a, uint32_t b) override { ++handled, to_.markListRow(a, b); }
    void unmarkListRow(uint32_t a, uint32_t b) override { ++handled, to_.unmarkListRow(a, b); }
    void removeListRow(uint32_t a, uint32_t b) override { ++handled, to_.removeListRow(a, b); }
    void clearPlayers() override { ++handled, to_.clearPlayers(); }
    void initChatList() override { to_.initChatList(); }  // the first half of an LPA
    void playerJoined(const char* name) override { ++handled, to_.playerJoined(name); }
    void onPlayerQuit(int seat) override { ++handled, to_.onPlayerQuit(seat); }
    void addChatLine(const char* text) override { ++handled, to_.addChatLine(text); }
    void connectionChanged(const OrvexLinkChange& c) override { to_.connectionChanged(c); }
    void onRemoteSelect(int x, int y) override { ++handled, to_.onRemoteSelect(x, y); }
    void handleRemoteMove(int x, int y) override { ++handled, to_.handleRemoteMove(x, y); }
    void unselectPiece() override { ++handled, to_.unselectPiece(); }
    void onRemoteRotate(bool left) override { ++handled, to_.onRemoteRotate(left); }
    void onRemoteFire() override { ++handled, to_.onRemoteFire(); }
    void onRemoteFireEnd() override { ++handled, to_.onRemoteFireEnd(); }
    void onRemotePass(int seat) override { ++handled, to_.onRemotePass(seat); }
    void setRandomSeeds(uint32_t s, uint32_t t) override { ++handled, to_.setRandomSeeds(s, t); }
    void startGame(int seat, int count) override { ++handled, to_.startGame(seat, count); }
    int animationsRunning() override { return to_.animationsRunning(); }

private:
    OrvexMessageHandler& to_;
};

double millisSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Feeds one stream of `messages` messages to the main core through a
// protocol core of its own, and prints what the window's thread spent.
void flood(OrvexMainCore& core, const char* what, const std::string& stream, long long messages) {
    CountingHandler counter(core.messageHandler());
    OrvexCom com(&counter, OrvexCom::Pump::Manual, [&stream] { return std::make_unique<StreamSocket>(&stream); });
    double longestPump = 0, longestTurn = 0;
    int pumps = 0;
    const double cpu0 = bench::cpuMillis();
    const auto t0 = std::chrono::steady_clock::now();
    while (counter.handled < messages) {
        if (com.pendingTicks().load() == 0) com.pendingTicks().fetch_add(1);
        const auto turn = std::chrono::steady_clock::now();
        if (com.dispatchIncoming() > 0) ++pumps;
        longestPump = std::max(longestPump, millisSince(turn));
        platform::ui::processEvents(0);  // the window paints what changed
        longestTurn = std::max(longestTurn, millisSince(turn));
    }
    const double cpu = bench::cpuMillis() - cpu0;
    std::printf(
        "%-30s %7lld messages %8.0f ms  %6.2f us a message  %5d pumps  longest pump %6.2f ms, "
        "with its paint %6.2f ms (%s %.0f ms)  rows held %d\n",
        what, messages, millisSince(t0), 1000.0 * cpu / static_cast<double>(messages), pumps, longestPump, longestTurn,
        longestTurn < kFrameBudgetMs ? "within" : "OVER", kFrameBudgetMs, core.listCore()->rowCount());
}

// A program folder of its own, with the shipped data, as the working folder.
std::string makeProgramFolder() {
    char name[] = "/tmp/vurn-flood-bench-XXXXXX";
    if (!mkdtemp(name)) return "";
    const fs::path dir = name;
    fs::copy("data/system", dir / "system", fs::copy_options::recursive);
    fs::copy("data/boards", dir / "boards", fs::copy_options::recursive);
    fs::create_directories(dir / "user" / "nls");
    fs::current_path(dir);
    return dir.string();
}

}  // namespace

int main() {
    if (!platform::ui::displayAvailable()) {
        std::printf("flood_bench needs a display: tools/with-xvfb.sh build/bench/flood_bench\n");
        return 1;
    }
    if (!fs::exists("data/system")) {
        std::printf("run flood_bench from the top of the source tree\n");
        return 1;
    }
    const fs::path top = fs::current_path();
    const std::string folder = makeProgramFolder();
    if (folder.empty()) return 1;
    Options store;
    Options* const before = options;
    options = &store;
    store.load("options_vurn.gkv");
    setMessageBoxHandler([](const char*, const char*, MessageBoxKind) {});
    coreLibrary = new library();
    auto* core = new OrvexMainCore();
    platform::ui::processEvents(0.3);

    std::string rows, marks, chat;
    for (int i = 0; i < kFlood; ++i) rows += bytes(lobbyRowMessage(7, i, ("player " + std::to_string(i)).c_str()));
    const int held = OrvexMainCore::kMaxLobbyRows;
    for (int i = 0; i < held; ++i) marks += bytes(rowMarkMessage(7, i, 1));
    for (int i = 0; i < held; ++i) marks += bytes(rowMarkMessage(7, i, 0));
    for (int i = held - 1; i >= 0; i -= 2) marks += bytes(rowRemoveMessage(7, i));  // from the end and the middle
    for (int i = 0; i < held; i += 2) marks += bytes(rowRemoveMessage(7, i));
    chat = bytes(playerAddMessage("Zoe"));
    const std::string filler(150, '.');
    for (int i = 0; i < kFlood; ++i) chat += bytes(chatMessage(2, ("line " + std::to_string(i) + filler).c_str()));

    std::printf("a flooding game server, %d rows and %d chat lines (%.1f MB and %.1f MB)\n", kFlood, kFlood,
                static_cast<double>(rows.size()) / 1e6, static_cast<double>(chat.size()) / 1e6);
    flood(*core, "lobby rows (LA)", rows, kFlood);
    flood(*core, "marks and removals (LU, LR)", marks, 3LL * held);
    flood(*core, "chat lines (PT)", chat, kFlood + 1);

    delete core;
    if (coreLibrary) {
        coreLibrary->deleteSuperCores();
        delete coreLibrary;
        coreLibrary = nullptr;
    }
    platform::ui::processEvents(0.1);
    options = before;
    fs::current_path(top);
    fs::remove_all(folder);
    return 0;
}

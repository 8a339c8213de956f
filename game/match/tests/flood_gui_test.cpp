// The side panel under a flood from the game server: the lobby's rows, the
// chat's lines and a game's players stay within their bounds, lobby rows
// are found by their key instead of by walking every row, and the main
// window, connected to a server that sends without pause, keeps taking the
// player's chat and keeps what it holds bounded.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/canvas/supercanvas.h"
#include "framework/util/ticker.h"
#include "framework/util/vector.h"
#include "game/match/advancedlistcore.h"
#include "game/match/orvexmaincore.h"
#include "game/match/tests/maincore_support.h"
#include "game/protocol/codec.h"
#include "game/protocol/gamesocket.h"
#include "game/protocol/orvexcom.h"
#include "platform/os/thread.h"
#include "testing/window_support.h"

using match_testing::MainWindowFixture;
using Texts = std::vector<std::string>;

namespace {

using Flood = MainWindowFixture;

MessageBytes LA(uint32_t a, uint32_t b, const std::string& name) { return lobbyRowMessage(a, b, name.c_str()); }
std::string bytes(const MessageBytes& m) { return std::string(m.begin(), m.end()); }

// Lines of a log file that begin with `prefix`.
int linesBeginning(const std::string& log, const std::string& prefix) {
    int n = 0;
    for (std::size_t at = 0; at < log.size();) {
        if (log.compare(at, prefix.size(), prefix) == 0) ++n;
        const std::size_t end = log.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

TEST_F(Flood, LobbyRowsAreFoundByTheirKeyNotByWalkingTheRows) {
    open();
    AdvancedListCore* list = core->listCore();
    const uint32_t rows = 600;
    for (uint32_t i = 0; i < rows; ++i) receive(LA(i, i + 1, "player " + std::to_string(i)));
    // A click on a title sorts the rows under their keys.
    list->sortByColumn(2);
    list->sortByColumn(0);
    const long long readBefore = list->keyRowsRead();
    int messages = 0;
    for (uint32_t i = 0; i < rows; i += 3, ++messages) receive(rowMarkMessage(i, i + 1, 1));
    for (uint32_t i = 0; i < rows; i += 6, ++messages) receive(rowMarkMessage(i, i + 1, 0));
    for (uint32_t i = 1; i < rows; i += 3, ++messages) receive(rowRemoveMessage(i, i + 1));
    for (uint32_t i = 0; i < rows; i += 3, ++messages) receive(LA(i, i + 1, "again"));  // keys stay unique
    receive(rowRemoveMessage(rows, rows));                                              // no such key

    // Each row where its key says: marked every third row but every sixth,
    // removed those after them.
    ASSERT_EQ(list->rowCount(), static_cast<int>(rows - rows / 3));
    for (int r = 0; r < list->rowCount(); ++r) {
        const std::string name = list->cellText(r, 0);
        const uint32_t i = static_cast<uint32_t>(std::stoul(name.substr(7)));
        EXPECT_EQ(list->cellText(r, 3), std::to_string(i) + " " + std::to_string(i + 1));
        EXPECT_NE(i % 3, 1u) << name << " was removed";
        EXPECT_EQ(list->getRowFlags(r), i % 3 == 0 && i % 6 != 0 ? 2 : 0) << name;
    }
    // The work: one key read a message, and the rows once more after the
    // sort; one trace line a row marked or removed, not one a row walked.
    EXPECT_LE(list->keyRowsRead() - readBefore, messages + static_cast<long long>(rows));
    const std::string log = folder.read("note.txt");
    EXPECT_LE(linesBeginning(log, "cmd "), static_cast<int>(rows / 3 + rows / 3)) << "rows walked";
}

TEST_F(Flood, TheLobbyTheChatAndThePlayersStayWithinTheirBounds) {
    open();
    AdvancedListCore* list = core->listCore();
    const int lobby = OrvexMainCore::kMaxLobbyRows;

    // The lobby: the rows beyond its bound are refused, told in the error
    // log a few times, and the lobby goes on working.
    for (int i = 0; i < lobby + 300; ++i) receive(LA(1, static_cast<uint32_t>(i), "p" + std::to_string(i)));
    EXPECT_EQ(list->rowCount(), lobby);
    EXPECT_EQ(list->cellText(lobby - 1, 0), "p" + std::to_string(lobby - 1));
    const int refusals = linesBeginning(folder.read("error.txt"), "ERROR: lobby row");
    EXPECT_GE(refusals, 1);
    EXPECT_LE(refusals, 11);
    receive(rowRemoveMessage(1, 7));
    receive(LA(2, 2, "newcomer"));
    receive(rowMarkMessage(2, 2, 1));
    EXPECT_EQ(list->rowCount(), lobby);
    EXPECT_EQ(list->cellText(lobby - 1, 0), std::string("newcomer"));
    EXPECT_EQ(list->getRowFlags(lobby - 1), 2);

    // The chat keeps its latest lines; the oldest go.
    receive(playerAddMessage("Ann"));
    const int chat = OrvexMainCore::kMaxChatLines;
    for (int i = 0; i < chat + 250; ++i) receive(chatMessage(2, ("line " + std::to_string(i)).c_str()));
    EXPECT_EQ(list->rowCount(), chat);
    EXPECT_EQ(std::string(list->cellText(0, 0)), "line 250");
    EXPECT_EQ(list->cellText(chat - 1, 0), "line " + std::to_string(chat + 249));
    EXPECT_EQ(list->itemCount(), chat);
    EXPECT_EQ(list->firstVisibleRow() + list->listHeight() / AdvancedListCore::kRowHeight - 1, chat)
        << "the newest line is in view";

    // The players of a game: every seat a leave can name, no more.
    receive(codeMessage("LPC"));
    for (int i = 0; i < 400; ++i) receive(playerAddMessage(("joiner " + std::to_string(i)).c_str()));
    EXPECT_EQ(core->players()->size(), OrvexMainCore::kMaxPlayers);
    EXPECT_GE(linesBeginning(folder.read("error.txt"), "ERROR: player joiner"), 1);
    receive(codeMessage("LPD", {255}));
    EXPECT_EQ(list->cellText(chat - 1, 0), std::string("Observer player quit the game.\n"));
}

// ---------------------------------------------------------------- a server that floods

// A game server on a loopback port that takes one client's login, then
// sends without pause: lobby rows, a player joining (the chat begins) and
// chat lines for as long as the test lets it, each write waiting for TCP
// to take it. It keeps what the client sends.
class FloodServer {
public:
    explicit FloodServer(int lobbyRows) : lobbyRows_(lobbyRows) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0) return;
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FloodServer() {
        stop_.store(true);
        shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listen_);
    }
    int port() const { return port_; }
    // Chat lines sent so far, and everything the client sent.
    int linesSent() const { return lines_.load(); }
    std::string received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void serve() {
        const int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        timeval wait{0, 50 * 1000};  // so that a write that TCP holds back sees the stop
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string out;
        for (int i = 0; i < lobbyRows_; ++i)
            out += bytes(LA(3, static_cast<uint32_t>(i), "flood " + std::to_string(i)));
        out += bytes(playerAddMessage("Zoe"));
        const std::string filler(180, '.');
        // Stops when told, or after two minutes or 300,000 lines whatever
        // happens.
        const long long end = platform::monotonicMs() + 120000;
        while (!stop_.load() && platform::monotonicMs() < end) {
            if (out.empty() && lines_.load() >= kMostLines) break;
            if (out.empty()) {
                for (int i = 0; i < 64; ++i)
                    out += bytes(chatMessage(2, ("flood line " + std::to_string(lines_++) + filler).c_str()));
            }
            const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) out.erase(0, static_cast<std::size_t>(n));
            char buf[4096];
            const ssize_t got = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (got > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(buf, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            }
            if (n <= 0) platform::sleepMs(1);  // TCP holds the server back
        }
        close(fd);
    }

    static constexpr int kMostLines = 300000;
    const int lobbyRows_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> lines_{0};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

TEST_F(Flood, AFloodingServerNeitherFillsTheMemoryNorSilencesThePlayer) {
    const int lobbyRows = 3 * OrvexMainCore::kMaxLobbyRows;
    FloodServer server(lobbyRows);
    ASSERT_GT(server.port(), 0);
    setOrvexServerPort(server.port());
    open(true);
    core->connectToServer();
    OrvexCom* com = core->protocolCore();
    AdvancedListCore* list = core->listCore();

    // The window's loop with the main ticker's ticks, each worked off before
    // the next; what the window holds is checked all along.
    int mostRows = 0, mostWaiting = 0;
    auto run = [&](const std::function<bool()>& done, double seconds) {
        return testing_support::waitFor(
            [&] {
                if (com->pendingTicks().load() == 0) mainTicker->tickClients();
                mostRows = std::max(mostRows, list->rowCount());
                mostWaiting = std::max(mostWaiting, com->incomingWaiting());
                return done();
            },
            seconds);
    };
    // The lobby fills to its bound, then the chat begins and fills to its own.
    ASSERT_TRUE(run([&] { return core->isInGame() == 1; }, 120)) << list->rowCount() << " rows";
    EXPECT_LE(mostRows, OrvexMainCore::kMaxLobbyRows);
    ASSERT_TRUE(run([&] { return list->rowCount() >= OrvexMainCore::kMaxChatLines; }, 120));

    // The player says something while the flood goes on: it reaches the server.
    core->canvas()->setValue("talkText", "still here");
    core->setValue("talk", nullptr);
    const std::string said = bytes(chatMessage(core->getMySeat(), "still here"));
    const int linesBefore = server.linesSent();
    ASSERT_TRUE(run([&] { return server.received().find(said) != std::string::npos; }, 60));
    // The flood goes on (the line did not have to wait for it to end).
    EXPECT_TRUE(run([&] { return server.linesSent() > linesBefore; }, 60)) << "the flood stopped";
    EXPECT_LE(mostRows, OrvexMainCore::kMaxLobbyRows);
    EXPECT_LE(list->rowCount(), OrvexMainCore::kMaxChatLines);
    EXPECT_LE(mostWaiting, OrvexCom::kInboxLimit + 2);
    match_testing::screenshot("flood_chat");

    close();
    setOrvexServerPort(0);
}

}  // namespace

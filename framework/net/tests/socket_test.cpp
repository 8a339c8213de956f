/*
 * Exercises the Socket client against ScriptedPeer, a local listener that plays back a script
 * built before start(). A script can send, pause, read, hold, and close or reset the connection.
 * Each test writes the script, starts the peer and connects a Socket to its port. The tests cover
 * connecting by address and by name and what the log shows for each, poll-mode receives,
 * whole-count reads, replies ended by a terminator line, line reads, sending to a dead peer,
 * reconnects and descriptor counts. Buffers from recvMessage and recvAll are released with
 * std::free by the caller.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/net/socket.h"
#include "framework/net/tests/scripted_peer.h"
#include "platform/os/thread.h"
#include "testing/program_folder.h"

using net_testing::debugNote;
using net_testing::enableDebugLog;
using net_testing::refusedPort;
using net_testing::ScriptedPeer;
using testing_support::ProgramFolder;

namespace {

// Copies exactly length bytes, NULs included, and frees the buffer, so the caller takes ownership
// of it.
std::string takeText(char* text, int length) {
    std::string s(text, static_cast<std::size_t>(length));
    std::free(text);
    return s;
}

// The next reply, as a string (NUL bytes kept).
std::string nextMessage(Socket& s) {
    int length = -1;
    char* text = s.recvMessage(&length);
    return takeText(text, length);
}

// Waits until the peer has accepted `count` connections and served them all.
bool settle(const ScriptedPeer& peer, int count) {
    long long end = platform::monotonicMs() + 30000;
    while (peer.accepted() < count && platform::monotonicMs() < end) platform::sleepMs(2);
    return peer.accepted() == count && peer.waitIdle(30000);
}

// Counts the entries of /proc/self/fd, skipping "." and "..". The descriptor opendir itself holds
// is counted on every call, so two counts stay comparable.
int openDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// A literal address is connected without a lookup line. "localhost" is looked up, and host() then
// reports the address it resolved to. An unresolvable name breaks the socket before any Connect. A
// refused port breaks it at connect time. handle() is nonnegative only when the socket is not
// broken.
TEST(Socket, ConnectByAddressOrNameAndFailures) {
    ScriptedPeer peer;
    peer.start();
    int refused = refusedPort();
    struct Case {
        const char* host;
        int port;
        int broken;
        const char* hostAfter;
        const char* logged;     // must appear in the log
        const char* notLogged;  // must not
    } cases[] = {
        {"127.0.0.1", peer.port(), 0, "127.0.0.1", "Connect(127.0.0.1,", "IP address of"},
        {"localhost", peer.port(), 0, "127.0.0.1", "IP address of 'localhost' is '127.0.0.1'", "connect rc"},
        {"no-such-host.invalid", peer.port(), 1, "no-such-host.invalid", "no-such-host.invalid", "Connect("},
        {"127.0.0.1", refused, 1, "127.0.0.1", "connect rc=-1, errno=111", "IP address of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        ProgramFolder folder;
        enableDebugLog();
        {
            Socket s(c.host, c.port);
            EXPECT_EQ(s.isBroken(), c.broken);
            EXPECT_STREQ(s.host(), c.hostAfter);
            EXPECT_EQ(s.handle() >= 0, c.broken == 0);
        }
        std::string note = debugNote();
        EXPECT_NE(note.find(c.logged), std::string::npos) << note;
        EXPECT_EQ(note.find(c.notLogged), std::string::npos) << note;
        EXPECT_NE(note.find("~Socket"), std::string::npos);
    }
}

TEST(Socket, UnknownNameIsReportedAsNotFound) {
    ProgramFolder folder;
    enableDebugLog();
    Socket s("no-such-host.invalid", 80);
    EXPECT_TRUE(s.isBroken());
    std::string note = debugNote();
    // A resolver without any network may answer with a failure instead.
    EXPECT_TRUE(note.find("Host 'no-such-host.invalid' not found.") != std::string::npos ||
                note.find("Name resolution error occured for host 'no-such-host.invalid'.") != std::string::npos)
        << note;
}

// A close ends with isClosed() at 1 and isBroken() at 0, while a reset ends the other way round.
// The client keeps polling every 10 ms until it holds all three bytes and one of those end states
// appears. It sends its one-byte acknowledgement once only.
TEST(Socket, PollModeReceiveReturnsAtOnceAndSeesCloseAndReset) {
    struct Case {
        bool reset;
        int closed;
        int broken;
    } cases[] = {{false, 1, 0}, {true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset ? "reset" : "close");
        ScriptedPeer peer;
        // The peer ends the connection only once the client has the data
        // (and says so with one byte): a reset may discard unread bytes.
        peer.hold().send("abc").read(1);
        // The ending is queued after the read, so the peer acts on it only once the client's
        // acknowledgement arrives.
        if (c.reset)
            peer.reset();
        else
            peer.close();
        peer.start();
        Socket s("127.0.0.1", peer.port());
        s.setPollMode();
        ASSERT_FALSE(s.isBroken());

        // Nothing has been sent: the receive comes back empty-handed
        // rather than waiting for the data.
        int count = -1;
        char buf[256];
        EXPECT_EQ(s.recv(sizeof buf, &count, buf), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(s.isBroken());
        EXPECT_FALSE(s.isClosed());
        // Lets the held script go on and send "abc".
        peer.release();

        // The data, then the end of the connection, each seen by polling.
        std::string got;
        bool acknowledged = false;
        long long end = platform::monotonicMs() + 30000;
        while ((got.size() < 3 || (!s.isClosed() && !s.isBroken())) && platform::monotonicMs() < end) {
            if (s.recv(sizeof buf, &count, buf)) got.append(buf, static_cast<std::size_t>(count));
            if (got.size() >= 3 && !acknowledged) {
                s.send("k", 1);
                acknowledged = true;
            }
            platform::sleepMs(10);
        }
        EXPECT_EQ(got, "abc");
        EXPECT_EQ(s.isClosed(), c.closed);
        EXPECT_EQ(s.isBroken(), c.broken);
    }
}

// recvAll keeps receiving until it has the full count, 40+30+30 = 100 bytes over three pauses. If
// it gets 60 bytes and then a close, it returns null and the socket is marked closed.
TEST(Socket, RecvAllNeedsTheWholeCount) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        bool whole;
    } cases[] = {
        {"three pieces", {std::string(40, 'a'), std::string(30, 'b'), std::string(30, 'c')}, true},
        {"60 of 100 then close", {std::string(60, 'x')}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        std::string all;
        for (const std::string& chunk : c.chunks) {
            peer.send(chunk).pause(50);
            all += chunk;
        }
        peer.close();
        peer.start();
        Socket s("127.0.0.1", peer.port());
        char* data = s.recvAll(100);
        if (c.whole) {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::string(data, 100), all);
            std::free(data);
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_TRUE(s.isClosed());
        }
    }
}

// A reply ends at "\r\n.\r\n" or "\n.\n". Bytes after the terminator stay in the socket and held()
// counts them. The split cases cut the terminator across separate receives. A time-out or a close
// without a terminator returns what arrived and marks the socket closed.
TEST(Socket, RecvMessageTable) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;  // sent with a pause between
        bool closeAfter;                  // else the peer stays silent
        std::string result;
        std::string next;  // kept for the next reply
        int closed;
    } cases[] = {
        {"terminator with trailing bytes", {std::string("abc\r\n.\r\nxyz")}, false, "abc\r\n.\r\n", "xyz", 0},
        {"LF terminator split", {"abc\n", ".\nrest"}, false, "abc\n.\n", "rest", 0},
        {"CRLF terminator split 1", {"a\r", "\n.\r\n"}, false, "a\r\n.\r\n", "", 0},
        {"CRLF terminator split 3", {"a\r\n.", "\r\n"}, false, "a\r\n.\r\n", "", 0},
        {"CRLF terminator split 4", {"a\r\n.\r", "\n"}, false, "a\r\n.\r\n", "", 0},
        {"terminator after a NUL", {std::string("a\0b\n.\nz", 7)}, false, std::string("a\0b\n.\n", 6), "z", 0},
        {"close without terminator", {"partial"}, true, "partial", "", 1},
        {"silence until the time-out", {"so far"}, false, "so far", "", 1},
        {"nothing then close", {}, true, "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        enableDebugLog();
        ScriptedPeer peer;
        for (const std::string& chunk : c.chunks) peer.send(chunk).pause(60);
        if (c.closeAfter) peer.close();
        peer.start();
        Socket s("127.0.0.1", peer.port());
        // Only the silent peer waits out the time-out; every other reply
        // comes in full however late the peer's pieces come.
        const bool silent = c.closed == 1 && !c.closeAfter;
        if (silent) s.setTimeout(0, 300 * 1000);
        int length = -1;
        char* text = s.recvMessage(&length);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(takeText(text, length), c.result);
        // held() is the number of bytes kept back for the next reply.
        EXPECT_EQ(s.held(), static_cast<int>(c.next.size()));
        EXPECT_EQ(s.isClosed(), c.closed);
        EXPECT_FALSE(s.isBroken());
        // Only a time-out logs "Socket timeout #1".
        bool timedOut = debugNote().find("Socket timeout #1") != std::string::npos;
        EXPECT_EQ(timedOut, c.closed == 1 && !c.closeAfter);
        // The kept bytes start the next reply, which the silent peer ends.
        if (!c.next.empty()) {
            s.setTimeout(0, 300 * 1000);
            EXPECT_EQ(nextMessage(s), c.next);
        }
    }
}

// One send carries three replies. The second comes from bytes already held, and the last, which
// has no terminator, ends with the close.
TEST(Socket, RecvMessageKeepsASecondWholeReply) {
    ScriptedPeer peer;
    peer.send("one\n.\ntwo\n.\nthree").close();
    peer.start();
    Socket s("127.0.0.1", peer.port());
    EXPECT_EQ(nextMessage(s), "one\n.\n");
    EXPECT_EQ(nextMessage(s), "two\n.\n");
    EXPECT_EQ(nextMessage(s), "three");
}

// The peer sends kMaxMessageBytes + 5000 bytes with no terminator. The result is cut to exactly
// kMaxMessageBytes, is NUL-terminated since strlen agrees, marks the socket broken and logs an
// ERROR line.
TEST(Socket, RecvMessageIsCapped) {
    ProgramFolder folder;  // the error log goes there
    enableDebugLog();
    ScriptedPeer peer;
    peer.send(std::string(Socket::kMaxMessageBytes + 5000, 'q'));
    peer.start();
    Socket s("127.0.0.1", peer.port());
    int length = 0;
    char* text = s.recvMessage(&length);
    EXPECT_EQ(length, Socket::kMaxMessageBytes);
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(Socket::kMaxMessageBytes));
    EXPECT_TRUE(s.isBroken());
    std::free(text);
    EXPECT_NE(folder.read("error.txt").find("ERROR: reply over"), std::string::npos);
}

// The reply reader against a reference over seeded random streams, sent
// in random pieces so that terminators fall across receives.
TEST(Socket, MutatedRepliesMatchTheirReference) {
    // Streams are 0 to 299 bytes drawn from six characters, NUL included, and are sent in pieces
    // of 1 to 40 bytes with pauses of 0 to 2.
    const char alphabet[] = {'\r', '\n', '.', 'a', '\0', 'x'};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::string stream;
        std::size_t size = rng() % 300;
        for (std::size_t i = 0; i < size; ++i) stream.push_back(alphabet[rng() % sizeof alphabet]);
        ScriptedPeer peer;
        for (std::size_t at = 0; at < stream.size();) {
            std::size_t piece = 1 + rng() % 40;
            peer.send(stream.substr(at, piece)).pause(static_cast<int>(rng() % 3));
            at += piece;
        }
        peer.close();
        peer.start();
        Socket s("127.0.0.1", peer.port());
        std::string rest = stream;
        for (int guard = 0; guard < 400; ++guard) {
            // The reference reply ends after whichever terminator comes first, or takes the whole
            // remainder if there is none. For "a\n.\n\r\n.\r\n", "\n.\n" is found at 1 and
            // "\r\n.\r\n" at 4, so the reply is "a\n.\n" and the rest follows as the next reply.
            std::size_t crlf = rest.find("\r\n.\r\n"), lf = rest.find("\n.\n");
            std::size_t end = rest.size();
            if (crlf != std::string::npos) end = crlf + 5;
            if (lf != std::string::npos && (crlf == std::string::npos || lf < crlf)) end = lf + 3;
            std::string got = nextMessage(s);
            ASSERT_EQ(got, rest.substr(0, end));
            rest.erase(0, end);
            // end is 0 only when the remainder is already empty, because a found terminator always
            // gives at least 3.
            if (end == 0 || rest.empty()) break;
        }
        EXPECT_TRUE(rest.empty());
    }
}

// readLine drops the LF but keeps a CR before it. A 1000-character line comes back cut to
// kMaxLineChars, the rest of it is dropped up to its LF, and "line over" is logged. A tail with no
// LF returns null once the peer closes.
TEST(Socket, ReadLineKeepsCrDropsLfAndSurvivesLongLines) {
    ProgramFolder folder;  // the error log goes there
    enableDebugLog();
    ScriptedPeer peer;
    peer.send("first\r\n" + std::string(1000, 'x') + "\nnext\n").pause(50).send("tail without end");
    peer.close();
    peer.start();
    Socket s("127.0.0.1", peer.port());
    const char* line = s.readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "first\r");
    line = s.readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), std::string(Socket::kMaxLineChars, 'x'));
    line = s.readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "next");
    EXPECT_EQ(s.readLine(), nullptr);  // closed before an LF
    EXPECT_TRUE(s.isClosed());
    EXPECT_NE(folder.read("error.txt").find("ERROR: line over"), std::string::npos);
}

TEST(Socket, ReadLineBuffersArePerSocketAndTimeOut) {
    ScriptedPeer a, b;
    a.send("from a\n");
    b.send("from b\n");
    a.start();
    b.start();
    Socket sa("127.0.0.1", a.port());
    Socket sb("127.0.0.1", b.port());
    // Both lines are read before either is compared, so each socket's line must survive a read on
    // the other socket.
    const char* la = sa.readLine();
    const char* lb = sb.readLine();
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    EXPECT_STREQ(la, "from a");
    EXPECT_STREQ(lb, "from b");
    sa.setTimeout(0, 200 * 1000);
    // A time-out returns null without marking the socket broken.
    EXPECT_EQ(sa.readLine(), nullptr);  // the peer is silent
    EXPECT_FALSE(sa.isBroken());
}

TEST(Socket, SendToAClosedPeerSetsBrokenWithoutKillingTheProcess) {
    ScriptedPeer peer;
    peer.close();
    peer.start();
    Socket s("127.0.0.1", peer.port());
    ASSERT_FALSE(s.isBroken());
    // The peer has already closed before anything is sent.
    ASSERT_TRUE(peer.waitIdle(30000));
    std::string block(64 * 1024, 'z');
    // The first send may still be taken by the kernel; the peer's reset
    // makes a following one fail.
    long long end = platform::monotonicMs() + 30000;
    while (!s.isBroken() && platform::monotonicMs() < end) {
        s.send(block.data(), static_cast<int>(block.size()));
        s.send(block.data(), static_cast<int>(block.size()));
        platform::sleepMs(20);
    }
    EXPECT_TRUE(s.isBroken());
    // Once broken, a send returns -1.
    EXPECT_EQ(s.sendString("still alive"), -1);
}

TEST(Socket, LargeSendIsCompleted) {
    const std::size_t size = 8 * 1024 * 1024;
    ScriptedPeer peer;
    // The peer waits 100 ms before it reads, so 8 MiB cannot go in one write and send has to
    // continue until all of it is taken. The last byte is 'E', which shows the end arrived.
    peer.pause(100).read(size).close();
    peer.start();
    Socket s("127.0.0.1", peer.port());
    std::string block(size, 'k');
    block[size - 1] = 'E';
    s.send(block.data(), static_cast<int>(size));
    EXPECT_FALSE(s.isBroken());
    ASSERT_TRUE(peer.waitIdle(30000));
    EXPECT_EQ(peer.received(), block);
}

TEST(Socket, FiftyReconnectsLeaveTheDescriptorCountFlat) {
    ScriptedPeer peer;
    peer.close();
    peer.start();
    struct Case {
        const char* name;
        int port;
        int broken;
        int accepts;  // connections the peer sees, the first one included
    } cases[] = {{"peer that closes", peer.port(), 0, 51}, {"refused port", refusedPort(), 1, 51}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Socket s("127.0.0.1", c.port);
        ASSERT_TRUE(settle(peer, c.broken ? c.accepts : 1));
        // The descriptor count taken before the 50 reconnects must be unchanged after them.
        int before = openDescriptors();
        for (int i = 0; i < 50; ++i) s.reconnect();
        EXPECT_EQ(s.isBroken(), c.broken);
        ASSERT_TRUE(settle(peer, c.accepts));
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST(Socket, DescriptorAbove1023Works) {
    rlimit lim;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    // Raises the soft limit to 1200 when the hard limit allows, and skips the test when it does
    // not.
    if (lim.rlim_cur < 1200) {
        if (lim.rlim_max < 1200) GTEST_SKIP() << "descriptor limit too low";
        lim.rlim_cur = 1200;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    }
    std::vector<int> filler;
    // Opens /dev/null until a descriptor of 1030 or above is returned, so the socket's own
    // descriptor lands above 1023, the highest one a glibc fd_set of size 1024 can hold.
    for (int fd = open("/dev/null", O_RDONLY); fd >= 0 && fd < 1030; fd = open("/dev/null", O_RDONLY))
        filler.push_back(fd);
    ScriptedPeer peer;
    peer.send("high\n.\n").close();
    peer.start();
    {
        Socket s("127.0.0.1", peer.port());
        ASSERT_FALSE(s.isBroken());
        EXPECT_GT(s.handle(), 1023);
        EXPECT_EQ(nextMessage(s), "high\n.\n");
        s.setPollMode();
        int count = 0;
        char buf[16];
        // With the only reply already read, a poll-mode receive on the high descriptor returns
        // null and does not wait.
        EXPECT_EQ(s.recv(sizeof buf, &count, buf), nullptr);
    }
    for (int fd : filler) close(fd);
}

TEST(Socket, DisconnectClosesOnceAndReconnectOpensAgain) {
    ScriptedPeer peer;
    peer.start();
    Socket s("127.0.0.1", peer.port());
    EXPECT_FALSE(s.isClosed());
    s.disconnect();
    EXPECT_TRUE(s.isClosed());
    // disconnect sets the handle to -1, and a second call finds nothing left to close.
    EXPECT_EQ(s.handle(), -1);
    s.disconnect();  // harmless
    int count = 0;
    char buf[4];
    // A receive on a disconnected socket returns null.
    EXPECT_EQ(s.recv(sizeof buf, &count, buf), nullptr);
    s.reconnect();
    EXPECT_FALSE(s.isClosed());
    EXPECT_FALSE(s.isBroken());
}

}  // namespace

#include "game/protocol/connection.h"

#include <algorithm>

#include "framework/app/debuglog.h"
#include "game/protocol/catalogue.h"

OrvexConnection::OrvexConnection(SocketFactory makeSocket, MessageSink sink, LinkSink linkSink, RoomCheck hasRoom)
    : iMakeSocket(std::move(makeSocket)), iSink(std::move(sink)), iLinkSink(std::move(linkSink)),
      iHasRoom(std::move(hasRoom)) {}

OrvexConnection::~OrvexConnection() {
    iOutQueue.lock();
    for (int i = 0; i < iOutQueue.size(); ++i) deleteSentMessage(static_cast<OrvexMessage*>(iOutQueue.elementAt(i)), 1);
    iOutQueue.reset();
    iOutQueue.unlock();
}

namespace {

bool canFrame(const uint8_t* bytes, int count) {
    if (bytes && count >= kMinFrameBody && count <= maxFrameBodyFor(bytes, count)) return true;
    debugPrintfI("ERROR: a message of %d bytes cannot be sent\n", count);
    return false;
}

bool isCode(const uint8_t* bytes, int count, const char* code) {
    return count >= 2 && bytes[0] == code[0] && bytes[1] == code[1];
}

}  // namespace

bool OrvexConnection::queueMessage(const uint8_t* bytes, int count, int lossesKnown) {
    if (!canFrame(bytes, count)) return false;
    OrvexMessage* record = makeMessage(new OrvexMessage, bytes, count, 0);
    record->lossesKnown = lossesKnown < 0 ? iLosses.load() : lossesKnown;
    iOutQueue.addElement(record);
    return true;
}

bool OrvexConnection::setLogin(const uint8_t* bytes, int count) {
    if (count > 0 && (!canFrame(bytes, count) || !isCode(bytes, count, "LL"))) return false;
    std::lock_guard<std::mutex> lock(iLoginMutex);
    iLogin.assign(bytes, bytes + std::max(count, 0));
    return true;
}

MessageBytes OrvexConnection::login() const {
    std::lock_guard<std::mutex> lock(iLoginMutex);
    return iLogin;
}

int OrvexConnection::queuedMessages() {
    iOutQueue.lock();
    int n = iOutQueue.size();
    iOutQueue.unlock();
    return n;
}

void OrvexConnection::connect() {
    iSocket = iMakeSocket();
    if (!iSocket) return;
    iSocket->setPollMode();
    noteConnectAttempt();
}

void OrvexConnection::reconnectSocket() {
    iSocket->reconnect();
    noteConnectAttempt();
}

void OrvexConnection::noteConnectAttempt() {
    if (!iSocket->isBroken() && !iSocket->isClosed()) {
        ++iConnections;
        iAnswered = false;
        reportLink(Link::Up);
    } else if (iLink != Link::Down) {
        reportLink(Link::Down);
    }
}

void OrvexConnection::noteLost() {
    if (iLink != Link::Up) return;
    iLosses.fetch_add(1);
    reportLink(Link::Down);
}

void OrvexConnection::reportLink(Link link, bool answered) {
    iLink = link;
    debugPrintfSI("kv:link %s %d\n", answered ? "answered" : link == Link::Up ? "up" : "down", iConnections.load());
    if (!iLinkSink) return;
    OrvexLinkChange change;
    change.up = link == Link::Up;
    change.connections = iConnections.load();
    change.answered = answered;
    change.losses = iLosses.load();
    iLinkSink(change);
}

void OrvexConnection::onIntuitick() {
    if (iDelay != 0) {
        --iDelay;
        return;
    }
    if (!iSocket) return;
    // A connection lost by the send is not read until the delay has run out.
    if (sendOne() && !iReceivePaused.load()) receive();
}

OrvexMessage* OrvexConnection::takeRecord() {
    const int losses = iLosses.load();
    for (;;) {
        OrvexMessage* record = nullptr;
        iOutQueue.lock();
        if (iOutQueue.size() > 0) {
            record = static_cast<OrvexMessage*>(iOutQueue.firstElement());
            iOutQueue.removeElementAt(0);
        }
        iOutQueue.unlock();
        if (!record) return nullptr;
        debugLog("kv:tw");
        debugLog("kv:ge");
        if (record->lossesKnown >= losses || isCode(record->bytes, record->count, "PT")) return record;
        // A move, a row choice or a login for a connection that is gone
        // means nothing to the server on this one.
        debugPrintfI("kv:stale %d\n", record->count);
        deleteSentMessage(record, 1);
    }
}

bool OrvexConnection::sendOne() {
    // A new connection begins with the login, when there is one to give.
    const MessageBytes login = iLoggedIn == 0 ? this->login() : MessageBytes();
    OrvexMessage* record = login.empty() ? takeRecord() : nullptr;
    if (!record && login.empty()) return true;
    const uint8_t* body = record ? record->bytes : login.data();
    const int count = record ? record->count : static_cast<int>(login.size());

    debugLog("kv:w1");
    const bool withLogin = iLoggedIn == 0;
    uint8_t head[kLoginBlockBytes + kFrameHeaderBytes];
    if (withLogin) {
        iLoggedIn = 1;
        putLoginBlock(head, iLoginWords);
        putFrameHeader(head + kLoginBlockBytes, body, count);
        iSocket->send(head, kLoginBlockBytes + kFrameHeaderBytes);
    } else {
        putFrameHeader(head, body, count);
        iSocket->send(head, kFrameHeaderBytes);
    }
    iSocket->send(body, count);

    const bool lost = iSocket->isClosed() || iSocket->isBroken();
    if (lost) {
        // The message goes back to the head of the queue; on the new
        // connection it follows the login, unless the loss made it stale.
        // The login itself is given anew.
        debugLog("kv:inb");
        if (record) iOutQueue.insertElementAt(record, 0);
        loseConnection(withLogin ? "kv:re1" : "kv:re2");
        debugLog("kv:red");
    } else if (record) {
        deleteSentMessage(record, 1);
    }
    debugLog("kv:dci2");
    return !lost;
}

void OrvexConnection::receive() {
    // Messages held back while the sink was full go first; while it still
    // is, nothing is read.
    if (!splitWholeMessages()) return;
    int reads = 0;
    int bytes = 0;
    while (!iHeldBack && bytes < kMaxTickBytes) {
        int room = std::min(kReadBytes, iReceive.freeSpace());
        if (room <= 0) {
            // Only a head that no message can complete fills the buffer.
            debugLog("ERROR: receive buffer full without a whole message\n");
            loseConnection(nullptr);
            return;
        }
        debugLog("r");
        int count = 0;
        char* got = iSocket->recv(room, &count, reinterpret_cast<char*>(iReceive.tail()));
        debugLog("r2");
        if (!got || count <= 0) break;
        debugLog("r3");
        iReceive.commit(count);
        ++reads;
        bytes += count;
        if (!splitWholeMessages()) return;
    }
    debugLog("r4");
    if (iSocket->isClosed() || iSocket->isBroken()) {
        debugLog("r5");
        loseConnection("kv:re2");
    }
    debugLog("r5a");
    if (reads > 0) debugLog("r6");
}

bool OrvexConnection::splitWholeMessages() {
    iHeldBack = false;
    while (iReceive.held() > 0) {
        const uint8_t* head = iReceive.data();
        const int held = iReceive.held();
        debugPrintfI("incmd:<%d> ", held);
        if (held >= 19 && head[0] == 'L' && head[1] == 'A') debugPrintfI("cmd:(%d) ", 19 + head[18]);
        OrvexSplitResult r = splitMessage(head, held, kFromServer);
        switch (r.status) {
        case OrvexSplit::Partial: return true;
        case OrvexSplit::Whole:
            if (iHasRoom && !iHasRoom()) {
                iHeldBack = true;
                return true;
            }
            if (!iAnswered) {
                // The server spoke on this connection: it lasted.
                iAnswered = true;
                reportLink(Link::Up, true);
            }
            iSink(head, r.length);
            break;
        case OrvexSplit::Invalid:
            debugPrintfSS("ERROR: %s message with %s dropped\n", r.code->letters, r.problem);
            break;
        case OrvexSplit::Unknown:
            debugPrintfII("ERROR: message head %d %d matches no code; connection dropped\n", head[0],
                          held > 1 ? head[1] : -1);
            loseConnection(nullptr);
            return false;
        }
        iReceive.consumeBytes(r.length);
    }
    return true;
}

void OrvexConnection::loseConnection(const char* trace) {
    // Whole messages held back for a full inbox and the head of a partial
    // one: bytes of the old stream, which mean nothing on the next. What
    // was handed over already stays before the news of the loss.
    if (trace) debugPrintfSII("%s(%d,%d)", trace, iSocket->isClosed(), iSocket->isBroken());
    if (iReceive.held() > 0) debugPrintfI("kv:dropped %d bytes of the lost connection\n", iReceive.held());
    iReceive.clear();
    iHeldBack = false;
    iSocket->disconnect();
    noteLost();
    // The server sees a new connection, which must begin with a login block.
    iLoggedIn = 0;
    reconnectSocket();
    if (trace) debugPrintfSII("%sa(%d,%d)", trace, iSocket->isClosed(), iSocket->isBroken());
    iDelay = kRetryDelayTicks;
}

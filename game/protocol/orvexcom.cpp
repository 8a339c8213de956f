/*
 * Bridges the protocol thread and the GUI thread for the one server connection. The constructor
 * wires the connection's callbacks so that whole messages and link changes land, in stream order,
 * in a mutex-guarded inbox, while the room check compares the messages waiting against
 * kInboxLimit. The thread connects, then runs one connection tick per counted pending tick. The
 * GUI pump drains the inbox, noting the losses each link change reports so later sends carry that
 * count.
 */
#include "game/protocol/orvexcom.h"

#include "framework/app/debuglog.h"
#include "framework/util/ticker.h"
#include "game/protocol/catalogue.h"
#include "platform/os/thread.h"

OrvexCom::OrvexCom(OrvexMessageHandler* owner, Pump pump, OrvexConnection::SocketFactory makeSocket)
    : SuperCore(), Runnable(1), iOwner(owner), iServerHost(orvexServerHost()), iServerPort(orvexServerPort()),
      iServerAddress(iServerHost + ":" + std::to_string(iServerPort)),
      // The real socket's waits end as soon as the core is being deleted.
      iConnection(
          makeSocket ? std::move(makeSocket) : OrvexConnection::SocketFactory([this] {
              return std::make_unique<OrvexTcpSocket>(iServerHost.c_str(), iServerPort, &iStopping);
          }),
          [this](const uint8_t* message, int length) { post(MessageBytes(message, message + length)); },
          [this](const OrvexLinkChange& change) {
              // The connection fills every field but the server; this copy adds "host:port" before
              // the change reaches the inbox.
              OrvexLinkChange withServer = change;
              withServer.server = iServerAddress;
              post(std::move(withServer));
          },
          [this] {
              std::lock_guard<std::mutex> lock(iInboxMutex);
              // Only message entries are counted (see post), so link changes never fill it: with
              // 2048 messages waiting this is false until the pump takes one.
              return iInboxMessages < kInboxLimit;
          }) {
    if (mainTicker) mainTicker->addClient(this, &iPendingTicks);
    if (pump == Pump::GuiTimer) {
        iPump = std::make_unique<platform::ui::Timer>();
        iPump->start(kPumpMs, [this] { dispatchIncoming(); });
    }
    start();
}

// The ticker and timer go first so nothing new arrives; iStopping is set before join so the run
// loop ends and a blocked socket wait is cut short.
OrvexCom::~OrvexCom() {
    if (mainTicker) mainTicker->removeClient(this);
    iPump.reset();
    iStopping.store(true);
    join();
    // iConnection's destructor discards the unsent records and closes the socket.
}

void OrvexCom::post(Incoming entry) {
    std::lock_guard<std::mutex> lock(iInboxMutex);
    if (std::holds_alternative<MessageBytes>(entry)) ++iInboxMessages;
    iInbox.push_back(std::move(entry));
}

void OrvexCom::queueMessage(const uint8_t* bytes, std::size_t count) {
    // Tagging each record with the losses the owner knows of lets the connection drop it if a
    // later loss makes it stale.
    iConnection.queueMessage(bytes, static_cast<int>(count), iLossesKnown.load());
}

void OrvexCom::setLogin(const MessageBytes& login) {
    iConnection.setLogin(login.data(), static_cast<int>(login.size()));
}

void OrvexCom::run() {
    iConnection.connect();
    while (!iStopping.load()) {
        platform::sleepMs(kSleepMs);
        // One tick per pass, so a backlog of three ticks takes at least three 10 ms sleeps.
        if (iPendingTicks.load() > 0) {
            onIntuitick();
            iPendingTicks.fetch_sub(1);
        }
    }
}

void OrvexCom::onIntuitick() { iConnection.onIntuitick(); }

int OrvexCom::dispatchIncoming() {
    int ran = 0;
    const long long end = platform::monotonicMs() + kPumpBudgetMs;
    // A share of the waiting work each pump: the window paints and takes
    // the player's input between two.
    while (iOwner && iOwner->animationsRunning() == 0 && ran < kPumpMessages &&
           (ran == 0 || platform::monotonicMs() < end)) {
        Incoming entry;
        {
            std::lock_guard<std::mutex> lock(iInboxMutex);
            if (iInbox.empty()) break;
            entry = std::move(iInbox.front());
            iInbox.pop_front();
            if (std::holds_alternative<MessageBytes>(entry)) --iInboxMessages;
        }
        if (const auto* message = std::get_if<MessageBytes>(&entry)) {
            dispatchMessage(message->data(), static_cast<int>(message->size()), *iOwner);
        } else {
            const OrvexLinkChange& change = std::get<OrvexLinkChange>(entry);
            // What the owner queues from now on is meant for the connections
            // after this news.
            iLossesKnown.store(change.losses);
            iOwner->connectionChanged(change);
        }
        ++ran;
    }
    // The protocol thread reads nothing while an animation runs.
    iConnection.setReceivePaused(iOwner && iOwner->animationsRunning() != 0);
    return ran;
}

int OrvexCom::incomingWaiting() const {
    std::lock_guard<std::mutex> lock(iInboxMutex);
    return static_cast<int>(iInbox.size());
}

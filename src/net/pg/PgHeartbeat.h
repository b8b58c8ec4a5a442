#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/pg/PgConnection.h"
#include "net/pg/PgIncarnation.h"
#include "net/pg/WakeEvent.h"

// The store's own thread, on its own connection: renews this server's lease every `renew`,
// ends the incarnation when the lease is no longer sure (not renewed in time, or gone from the
// database), and then, once the database answers again, registers a fresh one. It listens on
// the channel kestrava_lost, where a server that claims a match names the owner it took it
// from, so that a match claimed from here is reported within a moment; after its connection
// was lost it asks instead which of the held matches are still owned. Stopped and joined by its
// destructor, which also lets the lease of the live incarnation run out at once, so that any
// match it still holds can be claimed without waiting.
class PgHeartbeat {
  public:
    struct Settings {
        std::string server_name;
        std::chrono::milliseconds lease{5000};
        std::chrono::milliseconds renew{1000};
        std::chrono::milliseconds operation_timeout{5000};
    };
    static constexpr const char* CHANNEL = "kestrava_lost";

    // How long before the database's end of a lease this server stops trusting it.
    static std::chrono::milliseconds margin(const Settings& settings) { return settings.lease / 5; }

    // Registers a fresh incarnation "<server_name>-<8 hex digits>" with a lease, on
    // `connection`, after letting the lease of `previous` (the incarnation that ended, if any)
    // run out; false with a one-line `error`.
    static bool register_incarnation(PgConnection& connection, const Settings& settings,
                                     PgIncarnation& incarnation, const std::string& previous,
                                     std::string& error);

    // Starts the thread, on `connection` (already connected and registered through it).
    PgHeartbeat(Settings settings, std::shared_ptr<PgIncarnation> incarnation,
                std::unique_ptr<PgConnection> connection);
    ~PgHeartbeat();
    PgHeartbeat(const PgHeartbeat&) = delete;
    PgHeartbeat& operator=(const PgHeartbeat&) = delete;

    // The latest problem the thread met (a lost connection, a failed renewal); empty when none.
    std::string problem() const;
    // Renewals that went through, for tests that wait for one.
    std::uint64_t renewals() const { return renewals_.load(); }

  private:
    void run();
    // Starts listening on a fresh connection, and asks which held matches are still owned.
    bool listen(std::string& error);
    bool poll_lost(std::string& error);
    bool renew(std::string& error);
    void take_notifications();
    void set_problem(std::string problem);

    Settings settings_;
    std::shared_ptr<PgIncarnation> incarnation_;
    std::unique_ptr<PgConnection> connection_;
    WakeEvent wake_;
    std::atomic<bool> stopping_{false};
    // LISTEN went through on the current connection (the thread's own).
    bool listening_ = false;
    std::atomic<std::uint64_t> renewals_{0};
    mutable std::mutex problem_mutex_;
    std::string problem_;
    std::thread thread_;
};

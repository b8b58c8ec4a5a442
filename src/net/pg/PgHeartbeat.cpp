/*
 * Keeps this server's lease row in the database alive and records the outcome in the shared
 * PgIncarnation, which other threads read. Each round of run() first ends an incarnation whose
 * local time is up, then makes sure of the connection, listens again if needed, and either
 * registers a new incarnation or renews the live one. It then sleeps until a notification, a
 * wake-up or the next due time. The lease is counted from before a statement is sent, so the end
 * trusted here falls before the database's own.
 */
#include "net/pg/PgHeartbeat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "net/Entropy.h"
#include "net/pg/PgArray.h"

namespace {

using Clock = PgConnection::Clock;

// Two hex digits a byte, leading zeros kept: 0a ff 00 1c gives "0aff001c". The ninth character of
// the buffer holds the terminating null.
std::string random_suffix() {
    unsigned char bytes[4];
    Entropy().fill(bytes, sizeof bytes);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return hex;
}

}  // namespace

bool PgHeartbeat::register_incarnation(PgConnection& connection, const Settings& settings,
                                       PgIncarnation& incarnation, const std::string& previous,
                                       std::string& error) {
    // One deadline covers all the statements below together, not each of them.
    const Clock::time_point sent = Clock::now();
    const Clock::time_point deadline = sent + settings.operation_timeout;
    std::string why;
    // least() can only bring the end of a lease forward: one that ran out earlier keeps its older
    // time.
    if (!previous.empty() &&
        !connection.exec(
            "UPDATE kestrava_servers SET lease_until = least(lease_until, now()) WHERE name = $1", {previous},
            why, deadline)) {
        error = "cannot end the incarnation " + previous + ": " + why;
        return false;
    }
    // Incarnations long dead that own nothing are of no use to anybody.
    if (!connection.exec("DELETE FROM kestrava_servers AS s WHERE s.lease_until < now() - interval '1 day'"
                         " AND NOT EXISTS (SELECT 1 FROM kestrava_matches AS m WHERE m.owner = s.name)",
                         {}, why, deadline)) {
        error = "cannot register this server: " + why;
        return false;
    }
    const std::string name = settings.server_name + "-" + random_suffix();
    if (!connection.exec("INSERT INTO kestrava_servers (name, lease_until)"
                         " VALUES ($1, now() + $2::bigint * interval '1 millisecond')",
                         {name, std::to_string(settings.lease.count())}, why, deadline)) {
        error = "cannot register this server: " + why;
        return false;
    }
    // The database counts the lease from the INSERT, this server from before the first statement.
    // With a lease of 5000 ms the margin is 1000: sent at 0 and inserted at 300, it is trusted
    // until 4000 and ends in the database at 5300.
    incarnation.begin(name, sent + settings.lease - margin(settings));
    return true;
}

PgHeartbeat::PgHeartbeat(Settings settings, std::shared_ptr<PgIncarnation> incarnation,
                         std::unique_ptr<PgConnection> connection)
    : settings_(std::move(settings)),
      incarnation_(std::move(incarnation)),
      connection_(std::move(connection)) {
    // Started in the body, once the members the thread uses are constructed.
    thread_ = std::thread([this] { run(); });
}

PgHeartbeat::~PgHeartbeat() {
    // Set before the signal: the other way round, the thread could wake, see no stop and sleep
    // again.
    stopping_ = true;
    wake_.signal();
    thread_.join();
}

std::string PgHeartbeat::problem() const {
    std::lock_guard lock(problem_mutex_);
    return problem_;
}

void PgHeartbeat::set_problem(std::string problem) {
    std::lock_guard lock(problem_mutex_);
    problem_ = std::move(problem);
}

bool PgHeartbeat::listen(std::string& error) {
    // The channel is a fixed identifier: LISTEN takes no parameters.
    if (!connection_->exec("LISTEN kestrava_lost", {}, error, Clock::now() + settings_.operation_timeout))
        return false;
    // Asked after LISTEN took effect: a match taken earlier shows up in the query, a later one as
    // a notification. The other order would leave a gap between the two.
    return poll_lost(error);
}

// Succeeds without a query when no incarnation is live or it holds nothing. The answer is applied
// under the generation seen at the start, so it changes nothing if that one ended meanwhile.
bool PgHeartbeat::poll_lost(std::string& error) {
    const auto current = incarnation_->current(Clock::now());
    if (!current) return true;
    const std::vector<std::string> held = incarnation_->held(current->generation);
    if (held.empty()) return true;
    PgResult gone;
    if (!connection_->exec("SELECT c FROM unnest($1::text[]) AS c WHERE NOT EXISTS"
                           " (SELECT 1 FROM kestrava_matches AS m WHERE m.code = c AND m.owner = $2)",
                           {PgArray::texts(held), current->name}, gone, error,
                           Clock::now() + settings_.operation_timeout))
        return false;
    for (int row = 0; row < gone.rows(); ++row)
        incarnation_->lost_by(current->generation, gone.string(row, 0));
    return true;
}

bool PgHeartbeat::renew(std::string& error) {
    const auto current = incarnation_->current(Clock::now());
    if (!current) return true;
    const Clock::time_point sent = Clock::now();
    PgResult renewed;
    // An expired lease is not revived, since its matches may have been claimed already: the
    // condition then finds no row.
    if (!connection_->exec(
            "UPDATE kestrava_servers SET lease_until = now() + $2::bigint * interval '1 millisecond'"
            " WHERE name = $1 AND lease_until > now() RETURNING draining",
            {current->name, std::to_string(settings_.lease.count())}, renewed, error,
            std::min(sent + settings_.operation_timeout, sent + settings_.lease)))
        return false;
    // The statement itself worked, so this is no error: run() sees the ended incarnation and
    // registers another after a pause.
    if (renewed.rows() == 0) {
        incarnation_->end(current->generation, "the lease of " + current->name + " is gone from the database",
                          Clock::now());
        return true;
    }
    incarnation_->renewed(current->generation, sent + settings_.lease - margin(settings_));
    ++renewals_;
    return true;
}

void PgHeartbeat::take_notifications() {
    for (const auto& [channel, payload] : connection_->take_notifications()) {
        if (channel != CHANNEL) continue;
        // "CODE EPOCH OWNER": the code and the epoch have no space; the owner's name is the rest.
        const std::size_t space = payload.find(' ');
        if (space == std::string::npos) continue;
        const std::size_t second = payload.find(' ', space + 1);
        if (second == std::string::npos) continue;
        // In "ABCD 7 srv-0aff001c" the spaces are at 4 and 6, so the epoch is "7". It must be a
        // number to its last character: "7x" or an empty one skips the notification.
        std::int64_t epoch = 0;
        const char* first = payload.data() + space + 1;
        const char* last = payload.data() + second;
        const auto [end, problem] = std::from_chars(first, last, epoch);
        if (problem != std::errc() || end != last) continue;
        incarnation_->lost(payload.substr(second + 1), payload.substr(0, space), epoch);
    }
}

void PgHeartbeat::run() {
    Clock::time_point next_renewal = Clock::now() + settings_.renew;
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        // Comes before anything that can block on the database, so that an unreachable one does
        // not keep an expired incarnation going.
        incarnation_->lapse(now, "the lease was not renewed in time" +
                                     (problem().empty() ? std::string() : " (" + problem() + ")"));
        std::string error;
        bool fresh = false;
        if (!connection_->ensure(error, &fresh)) {
            set_problem(error);
            wake_.wait(now + settings_.renew);
            continue;
        }
        bool fine = true;
        // LISTEN belongs to the session, so a new connection needs it again.
        if (fresh || !listening_) fine = listening_ = listen(error);
        if (fine && incarnation_->ended()) {
            // Not at once: the lobby polls the lease, and must see it fail before it holds again.
            if (now - incarnation_->ended_at() >= settings_.renew) {
                fine =
                    register_incarnation(*connection_, settings_, *incarnation_, incarnation_->name(), error);
                next_renewal = Clock::now() + settings_.renew;
            }
        } else if (fine && now >= next_renewal) {
            // Moved on before the attempt, so a failure is retried one interval later. With the
            // defaults a lease is trusted for 4000 ms, so quick failures at about 1000, 2000 and
            // 3000 still leave it standing.
            next_renewal = now + settings_.renew;
            fine = renew(error);
        }
        if (fine) {
            set_problem({});
        } else {
            set_problem(error);
        }
        take_notifications();
        if (stopping_) break;
        const Clock::time_point until = incarnation_->ended() ? now + settings_.renew : next_renewal;
        // Waits on the socket and the wake event together, so that the destructor can interrupt
        // it; without a connection only the event is left.
        if (connection_->connected()) {
            connection_->wait(wake_.fd(), until);
            take_notifications();
        } else {
            wake_.wait(until);
        }
    }
    // Leaving: whatever the live incarnation still holds may be claimed at once.
    const auto current = incarnation_->current(Clock::now());
    if (current) {
        // Ended here first, so that current() no longer hands it out by the time the database lets
        // others claim its matches.
        incarnation_->end(current->generation, "the store was closed", Clock::now());
        // A failure is ignored: the lease then runs out by itself, which is also why waiting
        // longer than the lease would gain nothing.
        std::string error;
        if (connection_->ensure(error))
            connection_->exec(
                "UPDATE kestrava_servers SET lease_until = least(lease_until, now()) WHERE name = $1",
                {current->name}, error,
                Clock::now() + std::min(settings_.operation_timeout, settings_.lease));
    }
}

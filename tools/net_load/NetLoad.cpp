// kestrava_net_load: plays MATCHES matches at once against a running match server over loopback,
// computer players of the cheapest level on both seats, each match moving about every 100 ms, and
// prints one line with the throughput, the move round trip against the empty-message round trip
// on the same connections, and the server's memory and CPU per match and per move.

#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ComputerSeat.h"
#include "net/WebSocketClient.h"

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

struct LoadOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 0;
    int matches = 1000;
    std::chrono::milliseconds move_interval{100};
    std::chrono::milliseconds floor_interval{1000};
    std::chrono::seconds warmup{5};
    std::chrono::seconds duration{20};
    int server_pid = 0;
};

// The server process's resident memory in KiB and its CPU time in microseconds, from /proc.
struct ProcessSample {
    long rss_kib = 0;
    long long cpu_us = 0;
};

std::optional<ProcessSample> sample_process(int pid) {
    if (pid <= 0) return std::nullopt;
    ProcessSample sample;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) sample.rss_kib = std::stol(line.substr(6));
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoll(field);
        if (index == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    sample.cpu_us = (utime + stime) * 1000000LL / sysconf(_SC_CLK_TCK);
    return sample;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

class LoadRun;

// One seat of one match: its connection, its computer player and its timers.
struct Seat {
    Seat(asio::io_context& io, std::uint64_t seed)
        : brain(Difficulty::Easy, seed), move_timer(io), floor_timer(io) {}
    std::shared_ptr<WebSocketClient> client;
    ComputerSeat brain;
    asio::steady_timer move_timer;
    asio::steady_timer floor_timer;
    bool move_scheduled = false;
    Clock::time_point move_sent;
    bool floor_pending = false;
    Clock::time_point floor_sent;
    bool retired = false;
};

// The whole run: every match slot, the samples and the counts.
class LoadRun {
  public:
    LoadRun(asio::io_context& io, LoadOptions options)
        : io_(io), options_(std::move(options)), ramp_timer_(io) {}

    void start() {
        slots_.resize(static_cast<std::size_t>(options_.matches));
        ramp();
    }

    bool measuring(Clock::time_point now) const { return window_start_ && now >= *window_start_; }

    LoadOptions options_copy() const { return options_; }

    void begin_window(Clock::time_point at) { window_start_ = at; }
    void end_window() { window_over_ = true; }

    std::vector<double> rtt_ms;
    std::vector<double> floor_ms;
    long long moves_in_window = 0;
    long long errors = 0;
    long long matches_finished = 0;
    std::vector<std::string> first_errors;

  private:
    struct Slot {
        std::shared_ptr<Seat> seats[2];
        int generation = 0;
    };

    void ramp() {
        // Twenty matches every 10 ms: the listen backlog never overflows.
        for (int i = 0; i < 20 && started_ < options_.matches; ++i) start_match(started_++);
        if (started_ < options_.matches) {
            ramp_timer_.expires_after(std::chrono::milliseconds(10));
            ramp_timer_.async_wait([this](boost::system::error_code ec) {
                if (!ec) ramp();
            });
        }
    }

    void error(const std::string& what) {
        if (window_over_) return;
        ++errors;
        if (first_errors.size() < 5) first_errors.push_back(what);
    }

    void start_match(int index) {
        auto& slot = slots_[static_cast<std::size_t>(index)];
        ++slot.generation;
        for (auto& seat : slot.seats) retire(seat);
        connect(index, 0);
    }

    void retire(std::shared_ptr<Seat>& seat) {
        if (!seat) return;
        seat->retired = true;
        seat->move_timer.cancel();
        seat->floor_timer.cancel();
        if (seat->client) seat->client->close();
        seat.reset();
    }

    void connect(int index, int seat_index) {
        auto& slot = slots_[static_cast<std::size_t>(index)];
        auto seat = std::make_shared<Seat>(io_, next_seed_++);
        slot.seats[seat_index] = seat;
        ClientOptions client_options;
        client_options.address.host = options_.host;
        client_options.address.port = options_.port;
        WebSocketClient::Handlers handlers;
        std::weak_ptr<Seat> weak = seat;
        handlers.opened = [this, weak, index, seat_index] {
            auto seat = weak.lock();
            if (!seat || seat->retired) return;
            if (seat_index == 0) {
                seat->client->send(R"({"type":"create"})");
            } else {
                const auto& creator = slots_[static_cast<std::size_t>(index)].seats[0];
                seat->client->send(nlohmann::json{{"type", "join"}, {"code", creator->brain.code()}}.dump());
            }
            schedule_floor(seat);
        };
        handlers.message = [this, weak, index, seat_index](std::string text) {
            auto seat = weak.lock();
            if (!seat || seat->retired) return;
            on_message(index, seat_index, seat, text);
        };
        handlers.ended = [this, weak](const std::string& reason) {
            auto seat = weak.lock();
            if (!seat) return;
            seat->client.reset();  // the client holds these handlers: break the cycle
            if (!seat->retired) error("connection ended mid-match: " + reason);
        };
        std::string create_error;
        seat->client = WebSocketClient::create(io_, client_options, std::move(handlers), create_error);
        seat->client->connect();
    }

    void on_message(int index, int seat_index, const std::shared_ptr<Seat>& seat, const std::string& text) {
        const auto now = Clock::now();
        if (text.empty()) {
            if (seat->floor_pending) {
                seat->floor_pending = false;
                if (measuring(seat->floor_sent) && !window_over_) {
                    floor_ms.push_back(
                        std::chrono::duration<double, std::milli>(now - seat->floor_sent).count());
                }
            }
            return;
        }
        const bool was_seated = seat->brain.seated();
        if (!seat->brain.take(text)) {
            error("seat " + std::to_string(seat_index) + ": " + seat->brain.error());
            start_match(index);
            return;
        }
        if (seat->brain.answered() && measuring(seat->move_sent) && !window_over_) {
            rtt_ms.push_back(std::chrono::duration<double, std::milli>(now - seat->move_sent).count());
            ++moves_in_window;
        }
        if (seat_index == 0 && !was_seated && seat->brain.seated()) connect(index, 1);
        auto& slot = slots_[static_cast<std::size_t>(index)];
        if (slot.seats[0] && slot.seats[1] && slot.seats[0]->brain.finished() &&
            slot.seats[1]->brain.finished()) {
            ++matches_finished;
            start_match(index);
            return;
        }
        schedule_move(seat);
    }

    void schedule_move(const std::shared_ptr<Seat>& seat) {
        if (seat->move_scheduled || !seat->brain.may_move()) return;
        seat->move_scheduled = true;
        seat->move_timer.expires_after(options_.move_interval);
        std::weak_ptr<Seat> weak = seat;
        seat->move_timer.async_wait([weak](boost::system::error_code ec) {
            auto seat = weak.lock();
            if (ec || !seat || seat->retired || !seat->client) return;
            seat->move_scheduled = false;
            if (auto move = seat->brain.next_move()) {
                seat->move_sent = Clock::now();
                seat->client->send(std::move(*move));
            }
        });
    }

    void schedule_floor(const std::shared_ptr<Seat>& seat) {
        // Spread over the interval so that the probes do not come in waves.
        const auto spread = std::chrono::milliseconds(
            next_seed_ * 7919 % static_cast<std::uint64_t>(options_.floor_interval.count()));
        seat->floor_timer.expires_after(spread);
        std::weak_ptr<Seat> weak = seat;
        seat->floor_timer.async_wait([this, weak](boost::system::error_code ec) {
            auto seat = weak.lock();
            if (ec || !seat || seat->retired) return;
            probe_floor(seat);
        });
    }

    void probe_floor(const std::shared_ptr<Seat>& seat) {
        if (seat->client && !seat->floor_pending) {
            seat->floor_pending = true;
            seat->floor_sent = Clock::now();
            seat->client->send(std::string());
        }
        seat->floor_timer.expires_after(options_.floor_interval);
        std::weak_ptr<Seat> weak = seat;
        seat->floor_timer.async_wait([this, weak](boost::system::error_code ec) {
            auto seat = weak.lock();
            if (ec || !seat || seat->retired) return;
            probe_floor(seat);
        });
    }

    asio::io_context& io_;
    LoadOptions options_;
    asio::steady_timer ramp_timer_;
    std::vector<Slot> slots_;
    int started_ = 0;
    std::uint64_t next_seed_ = 1;
    std::optional<Clock::time_point> window_start_;
    bool window_over_ = false;
};

bool parse_int(const char* text, long low, long high, long& value) {
    const std::string_view view(text);
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    return ec == std::errc() && end == view.data() + view.size() && value >= low && value <= high;
}

constexpr const char* USAGE =
    "Usage: kestrava_net_load --port N [--host ADDRESS] [--matches N] [--interval-ms N]\n"
    "                         [--warmup-s N] [--duration-s N] [--server-pid PID]\n";

}  // namespace

int main(int argc, char** argv) {
    LoadOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        long value = 0;
        const bool has_value = i + 1 < argc;
        if (option == "--host" && has_value) {
            options.host = argv[++i];
        } else if (option == "--port" && has_value && parse_int(argv[++i], 1, 65535, value)) {
            options.port = static_cast<unsigned short>(value);
        } else if (option == "--matches" && has_value && parse_int(argv[++i], 1, 100000, value)) {
            options.matches = static_cast<int>(value);
        } else if (option == "--interval-ms" && has_value && parse_int(argv[++i], 1, 60000, value)) {
            options.move_interval = std::chrono::milliseconds(value);
        } else if (option == "--warmup-s" && has_value && parse_int(argv[++i], 0, 3600, value)) {
            options.warmup = std::chrono::seconds(value);
        } else if (option == "--duration-s" && has_value && parse_int(argv[++i], 1, 3600, value)) {
            options.duration = std::chrono::seconds(value);
        } else if (option == "--server-pid" && has_value && parse_int(argv[++i], 1, 1 << 30, value)) {
            options.server_pid = static_cast<int>(value);
        } else {
            std::cerr << "kestrava_net_load: bad option " << option << "\n" << USAGE;
            return 2;
        }
    }
    if (options.port == 0) {
        std::cerr << "kestrava_net_load: --port is needed\n" << USAGE;
        return 2;
    }

    const auto idle = sample_process(options.server_pid);
    asio::io_context io;
    LoadRun run(io, options);
    run.start();

    // The window opens after the ramp and the warm-up; the server is sampled at both ends.
    std::optional<ProcessSample> at_start, at_end;
    asio::steady_timer window_timer(io);
    const auto ramp = std::chrono::milliseconds(10 * (options.matches / 20 + 1));
    const auto window_start = Clock::now() + ramp + options.warmup;
    run.begin_window(window_start);
    window_timer.expires_at(window_start);
    window_timer.async_wait([&](boost::system::error_code) {
        at_start = sample_process(options.server_pid);
        window_timer.expires_at(window_start + options.duration);
        window_timer.async_wait([&](boost::system::error_code) {
            at_end = sample_process(options.server_pid);
            run.end_window();
            io.stop();
        });
    });
    io.run();

    const double seconds = static_cast<double>(options.duration.count());
    double rss_per_match = 0, cpu_per_move = 0;
    if (idle && at_end)
        rss_per_match = static_cast<double>(at_end->rss_kib - idle->rss_kib) / options.matches;
    if (at_start && at_end && run.moves_in_window > 0) {
        cpu_per_move =
            static_cast<double>(at_end->cpu_us - at_start->cpu_us) / static_cast<double>(run.moves_in_window);
    }
    for (const auto& line : run.first_errors) std::cerr << "kestrava_net_load: error: " << line << '\n';
    std::cerr << "kestrava_net_load: " << run.matches_finished << " matches finished, " << run.rtt_ms.size()
              << " moves and " << run.floor_ms.size() << " empty round trips measured\n";
    std::printf(
        "net-load: matches=%d moves_per_s=%.0f rtt_ms_p50=%.2f rtt_ms_p99=%.2f floor_ms_p99=%.2f "
        "rss_kib_per_match=%.1f cpu_us_per_move=%.1f errors=%lld\n",
        options.matches, static_cast<double>(run.moves_in_window) / seconds, percentile(run.rtt_ms, 0.5),
        percentile(run.rtt_ms, 0.99), percentile(run.floor_ms, 0.99), rss_per_match, cpu_per_move,
        run.errors);
    return run.errors == 0 && !run.rtt_ms.empty() ? 0 : 1;
}

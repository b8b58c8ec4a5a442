#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/SeatLock.h"

// The reconnect tokens of the network matches this player sits in, kept in the player's state
// directory ($XDG_STATE_HOME/kestrava, by default ~/.local/state/kestrava): one small file per
// server, match code and seat, readable by the player alone, written atomically, so that both
// seats of one match can be kept side by side (two windows on one computer). A client that was
// closed finds its seat again from it. Each seat file has a lock file beside it: the running
// client that sits in the seat holds its lock, and a seat whose lock is held is never resumed by
// another process.
class SeatTokenStore {
  public:
    // A seat of one match: which seat, and the token that proves it.
    struct Seat {
        int seat = 0;
        std::string token;
    };
    // A kept seat taken up by this process, with its lock held.
    struct Claim {
        Seat seat;
        SeatLock lock;
    };

    // A store in `directory`; without one nothing is kept.
    explicit SeatTokenStore(std::optional<std::filesystem::path> directory);
    // The store the environment names: $XDG_STATE_HOME/kestrava when that is an absolute path,
    // else $HOME/.local/state/kestrava, else none.
    static SeatTokenStore from_environment();

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    // The file that holds `seat` (0 or 1) at `server` ("HOST:PORT") in the match `code`.
    std::optional<std::filesystem::path> file_for(const std::string& server, const std::string& code,
                                                  int seat) const;

    // The kept seat, or nothing when none is kept or its file is not one of ours. Reads only.
    std::optional<Seat> load(const std::string& server, const std::string& code, int seat) const;
    // The first kept seat of the match whose lock no running client holds, its lock now held by
    // the Claim; nothing when every kept seat is held (or none is kept).
    std::optional<Claim> claim(const std::string& server, const std::string& code) const;
    // Takes the lock of `seat` for this process (to hold before saving it); an empty lock when
    // another client holds it or nothing can be kept.
    SeatLock hold(const std::string& server, const std::string& code, int seat) const;
    // Keeps the seat: a temporary file of mode 0600 flushed to the disk, then renamed over the
    // old one. False, with `error` set to one line, when a step fails.
    bool save(const std::string& server, const std::string& code, const Seat& seat, std::string& error) const;
    // Forgets the seat (the match is over, or the server no longer knows the token): its file and
    // its lock file. Called by the holder of the lock, which then lets it go.
    void forget(const std::string& server, const std::string& code, int seat) const;

  private:
    // Creates the directory (mode 0700); false with `error` set when it cannot.
    bool make_directory(std::string& error) const;

    std::optional<std::filesystem::path> directory_;
};

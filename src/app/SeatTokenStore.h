#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The reconnect tokens of the network matches this player sits in, kept in the player's state
// directory ($XDG_STATE_HOME/kestrava, by default ~/.local/state/kestrava): one small file per
// server and match code, readable by the player alone, written atomically. A client that was
// closed finds its seat again from it.
class SeatTokenStore {
  public:
    // A seat of one match: which seat, and the token that proves it.
    struct Seat {
        int seat = 0;
        std::string token;
    };

    // A store in `directory`; without one nothing is kept.
    explicit SeatTokenStore(std::optional<std::filesystem::path> directory);
    // The store the environment names: $XDG_STATE_HOME/kestrava when that is an absolute path,
    // else $HOME/.local/state/kestrava, else none.
    static SeatTokenStore from_environment();

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    // The file that holds the seat at `server` ("HOST:PORT") in the match `code`.
    std::optional<std::filesystem::path> file_for(const std::string& server, const std::string& code) const;

    // The kept seat, or nothing when none is kept or its file is not one of ours.
    std::optional<Seat> load(const std::string& server, const std::string& code) const;
    // Keeps the seat: a temporary file of mode 0600 flushed to the disk, then renamed over the
    // old one. False, with `error` set to one line, when a step fails.
    bool save(const std::string& server, const std::string& code, const Seat& seat, std::string& error) const;
    // Forgets the seat (the match is over, or the server no longer knows the token).
    void forget(const std::string& server, const std::string& code) const;

  private:
    std::optional<std::filesystem::path> directory_;
};

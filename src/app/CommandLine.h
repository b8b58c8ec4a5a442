#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/Difficulty.h"

// Reads the program's command-line options into what the game starts with. Each option is one
// row of a table (its spelling, the name of its value if it takes one, its help line and what it
// sets), so adding an option means adding a row and a field to Options.
class CommandLine {
  public:
    enum class Action { Run, ShowVersion, ShowHelp, Fail };

    // What the options ask for. Without options the game runs exactly as it always has.
    struct Options {
        Action action = Action::Run;
        std::string error;  // one line saying what was wrong, when action is Fail
        // The match's random seed; without it the match is seeded from the system's entropy.
        std::optional<std::uint32_t> seed;
        // Against the computer: it takes 玩家2, or 玩家1 with computer_first, at the level given
        // (normal when none is).
        bool vs_computer = false;
        bool computer_first = false;
        std::optional<Difficulty> difficulty;
        // A file to write the match's record to, and a record to play back.
        std::string record_file;
        std::string replay_file;
        // The start screen first (modes, rules, network), keyboard play, and a choice of another
        // match after the end.
        bool menu = false;
        // Two people at one table: a curtain hides the table between their turns.
        bool hand_over = false;
        // A match over the network: --join ADDRESS [CODE] plays on that server (a new match
        // without a code, the match of that code with one); --host starts a server in the game
        // (on host_port) and plays on it. ca_file: the authorities trusted for wss://.
        std::string join_address;
        std::optional<std::string> join_code;
        bool host = false;
        std::optional<unsigned short> host_port;
        std::string ca_file;
        // With --host: the web page's folder the hosted server serves (empty: the installed one).
        std::string web_dir;
        bool network() const { return host || !join_address.empty(); }
    };

    // Parses the arguments after the program name; the first bad one ends the parse with Fail.
    static Options parse(const std::vector<std::string>& arguments);
    static Options parse(int argc, const char* const* argv);

    // The text --help prints: a usage line and one line per option.
    static std::string help_text();
    // The text --version prints: the name and the version of the build.
    static std::string version_text();

  private:
    struct OptionSpec {
        std::string name;        // e.g. "--help"
        std::string value_name;  // empty when the option takes no value
        std::string help;
        // Applies the option; returns an error line, or an empty string when the value is good.
        std::function<std::string(Options&, const std::string& value)> apply;
    };
    static const std::vector<OptionSpec>& specs();
};

// The command line: which options are understood, what each asks for, and the one-line errors.
#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/Version.h"

namespace {

using Action = CommandLine::Action;

// The arguments stand without a program name, as the vector overload of parse() takes them; the
// argc and argv overload drops it.
struct ParseCase {
    std::vector<std::string> arguments;
    Action action;
    std::string error_part;  // a piece the error line must contain, when the parse fails
};

TEST(CommandLine, ParsesKnownOptionsAndRejectsTheRest) {
    const ParseCase cases[] = {
        {{}, Action::Run, ""},
        {{"--help"}, Action::ShowHelp, ""},
        {{"--version"}, Action::ShowVersion, ""},
        {{"--version", "--bogus"}, Action::ShowVersion, ""},
        {{"--bogus"}, Action::Fail, "--bogus"},
        {{"-h"}, Action::Fail, "-h"},
        {{"play"}, Action::Fail, "play"},
        {{""}, Action::Fail, "未知选项"},
        {{"--help=yes"}, Action::Fail, "--help"},
        {{"--bogus=1"}, Action::Fail, "--bogus=1"},
        {{"--seed", "42"}, Action::Run, ""},
        {{"--seed=4294967295"}, Action::Run, ""},
        {{"--seed"}, Action::Fail, "--seed"},
        {{"--seed", "-1"}, Action::Fail, "-1"},
        {{"--seed", "4294967296"}, Action::Fail, "4294967296"},
        {{"--seed", "12ab"}, Action::Fail, "12ab"},
        {{"--seed="}, Action::Fail, "--seed"},
        {{"--vs-computer"}, Action::Run, ""},
        {{"--vs-computer", "--computer-first", "--difficulty", "hard"}, Action::Run, ""},
        {{"--difficulty=easy", "--vs-computer"}, Action::Run, ""},
        {{"--computer-first"}, Action::Fail, "--vs-computer"},
        {{"--difficulty", "easy"}, Action::Fail, "--vs-computer"},
        {{"--vs-computer", "--difficulty", "expert"}, Action::Fail, "expert"},
        {{"--vs-computer", "--difficulty"}, Action::Fail, "LEVEL"},
        {{"--replay", "m.rec"}, Action::Run, ""},
        {{"--replay=m.rec"}, Action::Run, ""},
        {{"--replay"}, Action::Fail, "FILE"},
        {{"--replay="}, Action::Fail, "--replay"},
        {{"--record", "m.rec", "--seed", "3"}, Action::Run, ""},
        {{"--record", "m.rec", "--vs-computer", "--difficulty=hard"}, Action::Run, ""},
        // A replay takes everything from its record; each conflict is named, whatever the order.
        {{"--replay", "m.rec", "--vs-computer"}, Action::Fail, "--replay 不能与 --vs-computer"},
        {{"--vs-computer", "--replay", "m.rec"}, Action::Fail, "--replay 不能与 --vs-computer"},
        {{"--replay", "m.rec", "--computer-first"}, Action::Fail, "--replay 不能与 --computer-first"},
        {{"--difficulty=easy", "--replay", "m.rec"}, Action::Fail, "--replay 不能与 --difficulty"},
        {{"--replay", "m.rec", "--seed", "5"}, Action::Fail, "--replay 不能与 --seed"},
        {{"--record", "out.rec", "--replay", "m.rec"}, Action::Fail, "--replay 不能与 --record"},
        {{"--replay", "m.rec", "--help"}, Action::ShowHelp, ""},
        {{"--replay", "m.rec", "--seed", "x"}, Action::Fail, "“x”"},
        {{"--menu"}, Action::Run, ""},
        {{"--menu", "--seed", "8"}, Action::Run, ""},
        {{"--menu", "--vs-computer"}, Action::Fail, "--menu 不能与 --vs-computer"},
        {{"--menu", "--record", "m.rec"}, Action::Fail, "--menu 不能与 --record"},
        {{"--hand-over", "--menu"}, Action::Fail, "--menu 不能与 --hand-over"},
        {{"--menu=1"}, Action::Fail, "--menu"},
        {{"--hand-over"}, Action::Run, ""},
        {{"--hand-over", "--seed=3", "--record", "m.rec"}, Action::Run, ""},
        {{"--hand-over", "--vs-computer"}, Action::Fail, "--hand-over"},
        {{"--host", "--web", "page"}, Action::Run, ""},
        {{"--web", "page"}, Action::Fail, "--web 须与 --host 同用"},
        {{"--host", "--web="}, Action::Fail, "--web"},
    };
    for (const ParseCase& c : cases) {
        std::string joined;
        // The quotes make an empty argument visible in a failure message, where it prints as ''.
        for (const auto& argument : c.arguments) joined += "'" + argument + "' ";
        const CommandLine::Options options = CommandLine::parse(c.arguments);
        EXPECT_EQ(options.action, c.action) << joined;
        if (c.action == Action::Fail) {
            // An empty error_part would be found in any text and prove nothing, so each Fail row
            // needs a real piece of the message.
            EXPECT_NE(options.error.find(c.error_part), std::string::npos) << joined << options.error;
            EXPECT_EQ(options.error.find('\n'), std::string::npos)
                << "error must be one line: " << options.error;
        } else {
            EXPECT_TRUE(options.error.empty()) << joined;
        }
    }
}

// The seed is optional, and an unset one does not compare equal to 0u, so an explicit 0 is kept
// apart from no seed at all. Both spellings, --seed N and --seed=N, set the same value, and the
// later one wins.
TEST(CommandLine, SeedIsKeptAndTheLastOneCounts) {
    EXPECT_FALSE(CommandLine::parse(std::vector<std::string>{}).seed);
    EXPECT_EQ(CommandLine::parse({"--seed", "0"}).seed, 0u);
    EXPECT_EQ(CommandLine::parse({"--seed", "7", "--seed=4294967295"}).seed, 4294967295u);
}

TEST(CommandLine, ComputerOptionsSetTheSeatAndTheLevel) {
    const CommandLine::Options none = CommandLine::parse(std::vector<std::string>{});
    EXPECT_FALSE(none.vs_computer);
    const CommandLine::Options plain = CommandLine::parse({"--vs-computer"});
    EXPECT_TRUE(plain.vs_computer);
    EXPECT_FALSE(plain.computer_first);
    // The difficulty is optional as well: this passes when it is unset or Normal, and fails for
    // another level.
    EXPECT_EQ(plain.difficulty.value_or(Difficulty::Normal), Difficulty::Normal);
    // Here --vs-computer comes last, so both options that depend on it are read before it.
    const CommandLine::Options first =
        CommandLine::parse({"--difficulty=hard", "--computer-first", "--vs-computer"});
    EXPECT_TRUE(first.computer_first);
    EXPECT_EQ(first.difficulty, Difficulty::Hard);
}

// The second array puts an unknown option in the program name's place, and Run shows that it is
// not parsed. Neither array ends in a null pointer, so parse() has to stop at the count it is
// given.
TEST(CommandLine, ArgcArgvSkipsTheProgramName) {
    const char* argv[] = {"kestrava", "--version"};
    EXPECT_EQ(CommandLine::parse(2, argv).action, Action::ShowVersion);
    const char* bare[] = {"--bogus-program-name"};
    EXPECT_EQ(CommandLine::parse(1, bare).action, Action::Run);
}

TEST(CommandLine, HelpListsEveryOptionAndVersionNamesTheBuild) {
    const std::string help = CommandLine::help_text();
    EXPECT_NE(help.find("--help"), std::string::npos) << help;
    // The value names are part of the searched text, so renaming LEVEL, N or FILE in the help
    // fails this check.
    for (const char* option : {"--version", "--vs-computer", "--computer-first", "--difficulty LEVEL",
                               "--seed N", "--record FILE", "--replay FILE"})
        EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;
    // The whole text is compared, including the closing line break. The number comes from Version,
    // so a new version needs no change here.
    EXPECT_EQ(CommandLine::version_text(), std::string("KESTRAVA ") + Version::number + "\n");
    EXPECT_NE(std::string(Version::number).find('.'), std::string::npos) << Version::number;
}

}  // namespace

/*
 * Turns the command line into an Options value and builds the help and version texts. One static
 * table drives both: parse looks each option up in it and lets the matching row's lambda store the
 * value, and help_text walks the same rows in order. A row checks only its own value; rules
 * between options run after the whole list is read, so they hold in whatever order the options
 * were typed. The first problem found ends the parse, and its message travels back inside Options,
 * since nothing here prints or exits.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <utility>

#include "app/Version.h"

// Built once, on the first call, and kept until the program ends, so parse can hold plain pointers
// to its rows. The row order is also the order of the help lines.
const std::vector<CommandLine::OptionSpec>& CommandLine::specs() {
    static const std::vector<OptionSpec> table = {
        {"--help", "", "显示本帮助并退出",
         [](Options& options, const std::string&) {
             options.action = Action::ShowHelp;
             return std::string();
         }},
        {"--version", "", "显示名称与版本并退出",
         [](Options& options, const std::string&) {
             options.action = Action::ShowVersion;
             return std::string();
         }},
        {"--record", "FILE", "把这局的每一步写进对局记录文件",
         [](Options& options, const std::string& value) {
             // An empty value arrives from "--record=" or from an empty quoted argument. The
             // explicit std::string keeps both returns of the lambda the same type, which its
             // deduced return type requires.
             if (value.empty()) return std::string("选项 --record 需要文件名");
             options.record_file = value;
             return std::string();
         }},
        {"--replay", "FILE", "在窗口中自动重放对局记录（鼠标只能查看卡牌；不与其他选项同用）",
         [](Options& options, const std::string& value) {
             if (value.empty()) return std::string("选项 --replay 需要文件名");
             options.replay_file = value;
             return std::string();
         }},
        {"--seed", "N", "用给定的随机种子开局（0 到 4294967295）：同样的种子和操作得到同样的对局",
         [](Options& options, const std::string& value) {
             std::uint32_t seed = 0;
             const char* first = value.data();
             const char* last = first + value.size();
             auto [end, error] = std::from_chars(first, last, seed);
             // from_chars reports the first character it did not use, so "12x" fails on end !=
             // last, while 4294967296 fails as out of range and "-1" fails because an unsigned
             // parse takes no sign.
             if (value.empty() || error != std::errc() || end != last)
                 return "选项 --seed 需要 0 到 4294967295 之间的整数，而不是“" + value + "”";
             // Stored as an optional, so an explicit seed of 0 still differs from no seed in the
             // conflict checks of parse.
             options.seed = seed;
             return std::string();
         }},
        {"--vs-computer", "", "与电脑对战：电脑执玩家2",
         [](Options& options, const std::string&) {
             options.vs_computer = true;
             return std::string();
         }},
        {"--computer-first", "", "与电脑对战时电脑执玩家1，先行动（须与 --vs-computer 同用）",
         [](Options& options, const std::string&) {
             options.computer_first = true;
             return std::string();
         }},
        {"--difficulty", "LEVEL", "电脑的难度：easy、normal 或 hard（默认 normal）",
         [](Options& options, const std::string& value) {
             const std::optional<Difficulty> level = parse_difficulty(value);
             if (!level) return "未知难度：" + value + "（可用 easy、normal、hard）";
             options.difficulty = *level;
             return std::string();
         }},
        {"--menu", "", "先打开开始菜单：选择双人同屏、人机对战或网络对战，查看规则；可以只用键盘玩",
         [](Options& options, const std::string&) {
             options.menu = true;
             return std::string();
         }},
        {"--hand-over", "", "双人同屏时每回合之间用幕布遮住桌面，等下一位玩家就座",
         [](Options& options, const std::string&) {
             options.hand_over = true;
             return std::string();
         }},
        {"--join", "ADDRESS [CODE]",
         "网络对战：连到 ADDRESS（HOST[:PORT]、ws:// 或 wss://）的服务器；不带 CODE "
         "时新建一局执玩家1，带对局码时加入那一局执玩家2（或凭保存的凭据回到自己的座位）",
         [](Options& options, const std::string& value) {
             // A word starting with "--" is taken for the next option, so "--join --menu" reports
             // a missing address instead of using "--menu" as the server.
             if (value.empty() || value.rfind("--", 0) == 0) return std::string("选项 --join 需要服务器地址");
             options.join_address = value;
             return std::string();
         }},
        {"--host", "",
         "网络对战：在本机开一个对局服务器并执玩家1加入，"
         "把显示的对局码和地址（或链接、二维码）告诉对手",
         [](Options& options, const std::string&) {
             options.host = true;
             return std::string();
         }},
        {"--port", "N", "与 --host 同用：服务器监听的端口（默认 7410）",
         [](Options& options, const std::string& value) {
             // The width of unsigned short sets the upper limit: 65536 does not fit, and
             // from_chars reports an error. Zero parses without one, so it needs its own test.
             unsigned short port = 0;
             const char* first = value.data();
             const char* last = first + value.size();
             auto [end, error] = std::from_chars(first, last, port);
             if (value.empty() || error != std::errc() || end != last || port == 0)
                 return "选项 --port 需要 1 到 65535 之间的端口号，而不是“" + value + "”";
             options.host_port = port;
             return std::string();
         }},
        {"--web", "DIR", "与 --host 同用：服务器从 DIR 提供游戏网页（默认用安装的网页）",
         [](Options& options, const std::string& value) {
             if (value.empty()) return std::string("选项 --web 需要文件夹");
             options.web_dir = value;
             return std::string();
         }},
        {"--ca", "FILE", "wss:// 地址：用这个文件里的证书颁发机构验证服务器的证书（默认用系统的）",
         [](Options& options, const std::string& value) {
             if (value.empty()) return std::string("选项 --ca 需要文件名");
             options.ca_file = value;
             return std::string();
         }},
    };
    return table;
}

// Skips argv[0], the program name; with nothing after it the list is empty and parse returns the
// defaults, which mean Action::Run.
CommandLine::Options CommandLine::parse(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return parse(arguments);
}

CommandLine::Options CommandLine::parse(const std::vector<std::string>& arguments) {
    Options options;
    // Marks the shared options as failed and returns a copy. Fields set by earlier arguments stay
    // in it, so a caller must look at action before using the rest.
    auto fail = [&options](std::string message) {
        options.action = Action::Fail;
        options.error = std::move(message);
        return options;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool inline_value = false;
        // "--name=value" is accepted alongside "--name value".
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            // Only the first "=" splits the word, so "--record=a=b" gives the value "a=b".
            value = name.substr(equals + 1);
            name.resize(equals);
            inline_value = true;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : specs())
            if (candidate.name == name) spec = &candidate;
        if (!spec) return fail("未知选项：" + arguments[i] + "（用 --help 查看可用选项）");
        if (spec->value_name.empty()) {
            if (inline_value) return fail("选项 " + name + " 不接受参数");
        } else if (!inline_value) {
            if (i + 1 >= arguments.size()) return fail("选项 " + name + " 需要参数 " + spec->value_name);
            // Advancing i here keeps the value from being read as an option in the next round. The
            // word is taken whatever it starts with; a row that must refuse some words does so in
            // apply.
            value = arguments[++i];
        }
        if (std::string error = spec->apply(options, value); !error.empty()) return fail(error);
        // --join takes the match code as a second word when one follows.
        if (name == "--join" && !inline_value && i + 1 < arguments.size() &&
            arguments[i + 1].rfind("-", 0) != 0)
            options.join_code = arguments[++i];
        // --help and --version answer at once, whatever follows them.
        if (options.action != Action::Run) return options;
    }
    // A replay takes its seed and every move from the record: nothing else may steer the match,
    // and writing a second record of it is refused rather than given a meaning.
    if (!options.replay_file.empty()) {
        // Pairs whether an option was given with its spelling; the first true pair in table order
        // is the one named, whatever the order on the command line. --menu, --hand-over and the
        // network options are set against --replay in later checks.
        const std::pair<bool, const char*> conflicts[] = {
            {options.vs_computer, "--vs-computer"},           {options.computer_first, "--computer-first"},
            {options.difficulty.has_value(), "--difficulty"}, {options.seed.has_value(), "--seed"},
            {!options.record_file.empty(), "--record"},
        };
        for (const auto& [given, name] : conflicts) {
            if (given)
                return fail(std::string("选项 --replay 不能与 ") + name +
                            " 同用（重放的种子和每一步都来自对局记录）");
        }
    }
    // The start screen chooses the mode and the computer's settings itself.
    if (options.menu) {
        const std::pair<bool, const char*> conflicts[] = {
            {options.vs_computer, "--vs-computer"},           {options.computer_first, "--computer-first"},
            {options.difficulty.has_value(), "--difficulty"}, {!options.replay_file.empty(), "--replay"},
            {!options.record_file.empty(), "--record"},       {options.hand_over, "--hand-over"},
        };
        for (const auto& [given, name] : conflicts) {
            if (given)
                return fail(std::string("选项 --menu 不能与 ") + name + " 同用（这些在开始菜单里选择）");
        }
    }
    // A network match takes its seat, its seed and every move from the server.
    if (options.network()) {
        // Past this test at most one of the two is set, so --ca, which needs an address from
        // --join, can never pass together with --host.
        if (options.host && !options.join_address.empty()) return fail("选项 --host 与 --join 只能选一个");
        const std::pair<bool, const char*> conflicts[] = {
            {options.vs_computer, "--vs-computer"},
            {options.computer_first, "--computer-first"},
            {options.difficulty.has_value(), "--difficulty"},
            {!options.replay_file.empty(), "--replay"},
            {!options.record_file.empty(), "--record"},
            {options.hand_over, "--hand-over"},
            {options.seed.has_value(), "--seed"},
            {options.menu, "--menu"},
        };
        for (const auto& [given, name] : conflicts) {
            if (given) return fail(std::string("网络对战不能与 ") + name + " 同用（对局由服务器掌管）");
        }
    }
    // Reached with --join as well, so "--join HOST --port 8000" is refused here: the port of a
    // remote server belongs in its address.
    if (options.host_port && !options.host) return fail("选项 --port 须与 --host 同用");
    if (!options.web_dir.empty() && !options.host) return fail("选项 --web 须与 --host 同用");
    if (!options.ca_file.empty() && options.join_address.empty()) return fail("选项 --ca 须与 --join 同用");
    if (options.hand_over && (options.vs_computer || !options.replay_file.empty()))
        return fail("选项 --hand-over 只用于双人同屏");
    if (!options.vs_computer && options.computer_first)
        return fail("选项 --computer-first 须与 --vs-computer 同用");
    if (!options.vs_computer && options.difficulty) return fail("选项 --difficulty 须与 --vs-computer 同用");
    return options;
}

std::string CommandLine::help_text() {
    std::string text = "用法：kestrava [选项]\n双人对战卡牌游戏。不带选项时直接开始一局。\n\n选项：\n";
    for (const OptionSpec& spec : specs()) {
        std::string left = "  " + spec.name + (spec.value_name.empty() ? "" : " " + spec.value_name);
        // Pads the left column to 24 bytes, so "  --seed N", 10 bytes long, gains 14 spaces. A
        // longer entry would keep its length and get only the single space added below.
        if (left.size() < 24) left.resize(24, ' ');
        text += left + " " + spec.help + "\n";
    }
    return text;
}

std::string CommandLine::version_text() {
    return std::string(Version::name) + " " + Version::number + "\n";
}

/*
 * Classifies a log line purely by its wording, so a change to the match's messages must be
 * repeated here. Only the victory line also depends on the line before it.
 */
#include "match/PrintedLines.h"

namespace {
bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

bool PrintedLines::printed(const std::string& line, const std::string& previous) {
    // The wording is the match's own (Match::discard, check_victory, forfeit, check_dead_position).
    if (starts_with(line, "触发效果：")) return true;
    if (line == "双方都已无牌可出，也无法再抽牌，本局以平局结束。") return true;
    // Of two equal victory lines in a row, the first differs from its predecessor and yields
    // false; the second yields true.
    if (starts_with(line, "恭喜") && ends_with(line, "获胜!")) return line == previous;
    return (line.find(" 作为成本导致 ") != std::string::npos ||
            line.find(" 因效果导致 ") != std::string::npos) &&
           line.find(" 丢弃了卡牌 ") != std::string::npos;
}

/*
 * Copies a file byte for byte through a string stream; `text` stays untouched when the file cannot
 * be opened.
 */
#include "net/DurableFile.h"

#include <fstream>
#include <sstream>

bool DurableFile::read(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return static_cast<bool>(in) || in.eof();
}

/*
 * Routes printed lines to a replaceable stream, where a null pointer stands for the real standard
 * output.
 */
#include "app/Console.h"

#include <csignal>

#include "app/FdOutputStream.h"

namespace {
OutputStream* current_stream = nullptr;
}

OutputStream& Console::real_stdout() {
    static FdOutputStream standard_output{1};
    return standard_output;
}

OutputStream& Console::output() {
    return current_stream ? *current_stream : real_stdout();
}

OutputStream* Console::install(OutputStream* stream) {
    // Never null, so passing it back to install() restores the earlier stream.
    OutputStream* previous = &output();
    current_stream = stream;
    return previous;
}

void Console::print(std::string_view text) {
    OutputStream& stream = output();
    stream.write(text);
    stream.write("\n");
}

void Console::ignore_broken_pipe() {
    // A write to a closed pipe then returns an error instead of raising a fatal signal.
    std::signal(SIGPIPE, SIG_IGN);
}

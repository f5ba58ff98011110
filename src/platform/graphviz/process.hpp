#pragma once
// Runs a program with an argument vector (never through a shell), feeds it `input` on its standard
// input and collects its standard output and standard error. All three streams are served together
// by one poll loop, so a program that writes much before it has read all its input cannot deadlock
// with us; a program that stops reading early ends the input without a SIGPIPE. A program that runs
// too long or writes too much output is killed.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korva_free::graphviz {

// How long the program may run and how much it may write on its standard output; past either limit
// it is killed. Of its standard error only the first `kept_error_bytes` are kept (the rest is read and
// counted).
struct ProcessLimits {
    std::chrono::milliseconds time;
    std::size_t output_bytes;
    std::size_t kept_error_bytes;
};

struct ProcessResult {
    enum class Stopped { no, time_limit, output_limit };

    int exit_code = -1;  // the exit status, when the program exited
    int signal = 0;      // the signal that ended the program, 0 when it exited
    Stopped stopped = Stopped::no;  // why we killed it, if we did
    std::string output;  // standard output, byte for byte (up to the limit)
    std::string errors;  // standard error, its first kept_error_bytes
    std::size_t errors_dropped = 0;  // bytes of standard error beyond those
    bool succeeded() const { return stopped == Stopped::no && signal == 0 && exit_code == 0; }
};

// `program` is run as given (no search of PATH) with `arguments` after its own name and the
// caller's environment. RuntimeError when it cannot be started or its streams fail.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          std::string_view input, const ProcessLimits& limits);

}  // namespace korva_free::graphviz

#pragma once
// Runs a program with an argument vector (never through a shell), feeds it `input` on its standard
// input and collects its standard output and standard error. All three streams are served together
// by one poll loop, so a program that writes much before it has read all its input cannot deadlock
// with us; a program that stops reading early ends the input without a SIGPIPE.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korva_free::graphviz {

struct ProcessResult {
    int exit_code = -1;  // the exit status, when the program exited
    int signal = 0;      // the signal that ended the program, 0 when it exited
    std::string output;  // standard output, byte for byte
    std::string errors;  // standard error
    bool succeeded() const { return signal == 0 && exit_code == 0; }
};

// `program` is run as given (no search of PATH) with `arguments` after its own name and the
// caller's environment. RuntimeError when it cannot be started or its streams fail.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          std::string_view input);

}  // namespace korva_free::graphviz

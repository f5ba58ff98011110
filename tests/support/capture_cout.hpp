#pragma once
// Collects what is written to std::cout while it lives, by swapping the stream's buffer.
#include <iostream>
#include <sstream>
#include <string>

namespace korva_test {

class CaptureCout {
public:
    CaptureCout() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CaptureCout() { std::cout.rdbuf(previous_); }
    CaptureCout(const CaptureCout&) = delete;
    CaptureCout& operator=(const CaptureCout&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

}  // namespace korva_test

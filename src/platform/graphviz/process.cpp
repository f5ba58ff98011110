#include "platform/graphviz/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "korva_free/errors.hpp"

extern char** environ;

namespace korva_free::graphviz {
namespace {

constexpr std::size_t block_size = 65536;

[[noreturn]] void fail(const std::string& what, int error) {
    throw RuntimeError(what + ": " + std::strerror(error));
}

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Channel {
    FileDescriptor parent;  // our end
    FileDescriptor child;   // the end the program gets as its standard stream
};

// Input goes through a socket pair rather than a pipe: send() with MSG_NOSIGNAL reports a program
// that stopped reading as EPIPE instead of raising SIGPIPE in our process.
Channel input_channel() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fail("cannot create a socket pair", errno);
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

Channel output_channel() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("cannot create a pipe", errno);
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) fail("cannot configure a pipe", errno);
}

class SpawnSetup {
public:
    SpawnSetup(int in, int out, int err) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_adddup2(&actions_, in, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, err, STDERR_FILENO);
        // The program starts with no blocked signals and the default SIGPIPE, whatever ours are.
        sigset_t none, pipe;
        sigemptyset(&none);
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &pipe);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

using Clock = std::chrono::steady_clock;

// Waits for `pid`, retrying on interruption; -1 when waiting fails.
int reap(pid_t pid) noexcept {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// Reaps the child on every exit; a child still running when we leave early is killed first.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap(pid_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The wait status once the program has ended. It is killed first when `stop` is set, or when it
    // is still running at `deadline` (which then sets `timed_out`).
    int wait_status(bool stop, Clock::time_point deadline, bool& timed_out) {
        if (stop) ::kill(pid_, SIGKILL);
        auto pause = std::chrono::microseconds(200);
        while (!stop) {
            int status = 0;
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                pid_ = -1;
                return status;
            }
            if (got < 0 && errno != EINTR) fail("cannot wait for the program", errno);
            if (Clock::now() >= deadline) {
                timed_out = true;
                ::kill(pid_, SIGKILL);
                break;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
        const int status = reap(std::exchange(pid_, -1));
        if (status < 0) fail("cannot wait for the program", errno);
        return status;
    }

private:
    pid_t pid_;
};

// Our ends of the three streams while the program runs: input still to send, output collected.
class Exchange {
public:
    Exchange(FileDescriptor in, FileDescriptor out, FileDescriptor err, std::string_view input,
             const ProcessLimits& limits)
        : in_(std::move(in)), out_(std::move(out)), err_(std::move(err)), input_(input), limits_(limits) {
        for (const FileDescriptor* fd : {&in_, &out_, &err_}) set_nonblocking(fd->get());
        if (input_.empty()) in_.reset();
    }

    // Serves whichever stream is ready until the input is sent and both outputs have ended, or until
    // `deadline` or an output beyond the limit stops the exchange.
    ProcessResult run(Clock::time_point deadline) {
        while (in_.open() || out_.open() || err_.open()) {
            pollfd fds[3];
            nfds_t count = 0;
            for (const auto& [fd, events] : {std::pair{&in_, POLLOUT}, {&out_, POLLIN}, {&err_, POLLIN}})
                if (fd->open()) fds[count++] = {fd->get(), static_cast<short>(events), 0};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                result_.stopped = ProcessResult::Stopped::time_limit;
                return std::move(result_);
            }
            const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left, 60000)));
            if (ready < 0) {
                if (errno == EINTR) continue;
                fail("cannot wait for the program's streams", errno);
            }
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                if (in_.open() && fds[i].fd == in_.get()) feed();
                else if (out_.open() && fds[i].fd == out_.get()) drain(out_, result_.output);
                else if (err_.open() && fds[i].fd == err_.get()) drain_errors();
            }
            if (result_.output.size() > limits_.output_bytes) {
                result_.output.resize(limits_.output_bytes);
                result_.stopped = ProcessResult::Stopped::output_limit;
                return std::move(result_);
            }
        }
        return std::move(result_);
    }

private:
    // Sends the next block; a program that no longer reads (EPIPE, ECONNRESET) ends the input.
    void feed() {
        const std::size_t size = std::min(block_size, input_.size() - written_);
        const ssize_t sent = ::send(in_.get(), input_.data() + written_, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) written_ += static_cast<std::size_t>(sent);
        else if (errno == EPIPE || errno == ECONNRESET) in_.reset();
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) fail("cannot write the program's input", errno);
        if (written_ == input_.size()) in_.reset();
    }

    // Reads what is available; closes the stream at its end.
    static void drain(FileDescriptor& fd, std::string& collected) {
        char buffer[block_size];
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got > 0) collected.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0) fd.reset();
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) fail("cannot read the program's output", errno);
    }

    // Standard error as drain() reads it, keeping only its first kept_error_bytes.
    void drain_errors() {
        drain(err_, result_.errors);
        if (result_.errors.size() <= limits_.kept_error_bytes) return;
        result_.errors_dropped += result_.errors.size() - limits_.kept_error_bytes;
        result_.errors.resize(limits_.kept_error_bytes);
    }

    FileDescriptor in_, out_, err_;
    std::string_view input_;
    ProcessLimits limits_;
    std::size_t written_ = 0;
    ProcessResult result_;
};

}  // namespace

ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          std::string_view input, const ProcessLimits& limits) {
    const Clock::time_point deadline = Clock::now() + limits.time;
    Channel in = input_channel(), out = output_channel(), err = output_channel();
    std::string program_text = program.string();
    std::vector<char*> argv{program_text.data()};
    std::vector<std::string> argument_copies = arguments;
    for (std::string& argument : argument_copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawned = 0;
    {
        const SpawnSetup setup(in.child.get(), out.child.get(), err.child.get());
        spawned = ::posix_spawn(&pid, program_text.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    }
    in.child.reset();
    out.child.reset();
    err.child.reset();
    if (spawned != 0) fail("cannot run " + program_text, spawned);

    Child child(pid);
    ProcessResult result =
        Exchange(std::move(in.parent), std::move(out.parent), std::move(err.parent), input, limits).run(deadline);
    bool timed_out = false;
    const int status = child.wait_status(result.stopped != ProcessResult::Stopped::no, deadline, timed_out);
    if (timed_out) result.stopped = ProcessResult::Stopped::time_limit;
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    else result.exit_code = WEXITSTATUS(status);
    return result;
}

}  // namespace korva_free::graphviz

// driftkey (and the key-echo program) with no display: the terminal is the
// text screen. Each test runs one on a pseudo-terminal, types or signals at
// it, and checks its output, its exit status and that the terminal's mode is
// given back.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The new terminal's mode, set when it is made: the program's own changes
// come after, so this is what it must give back.
termios cooked_mode() {
    termios mode{};
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = OPOST | ONLCR;
    mode.c_cflag = CS8 | CREAD | CLOCAL;
    mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    mode.c_cc[VINTR] = 0x03;
    mode.c_cc[VQUIT] = 0x1C;
    mode.c_cc[VERASE] = 0x7F;
    mode.c_cc[VKILL] = 0x15;
    mode.c_cc[VEOF] = 0x04;
    mode.c_cc[VSTART] = 0x11;
    mode.c_cc[VSTOP] = 0x13;
    mode.c_cc[VSUSP] = 0x1A;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    return mode;
}

// Where the program's standard streams go besides the terminal.
enum class wiring {
    terminal,          // standard input and output are the terminal
    input_ended,       // standard input is empty (/dev/null)
    output_closed,     // standard output is a pipe that nobody reads any more
    input_unreadable,  // standard input is a folder: every read fails
    output_full,       // standard output is /dev/full
    job,               // the program is a job of a shell: a process group of its own in the foreground
};

class terminal_run {
public:
    // Starts argv (the program's path first) in dir, on a new
    // pseudo-terminal, with no display.
    terminal_run(const std::string& dir, std::vector<std::string> argv, wiring wired = wiring::terminal)
        : initial_(cooked_mode()) {
        if (wired == wiring::job && pipe(job_ends_) != 0) ADD_FAILURE() << "no pipe";
        pid_ = forkpty(&master_, nullptr, &initial_, nullptr);
        if (pid_ == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (chdir(dir.c_str()) != 0) _exit(126);
            // The signals the tests send act as they would from a shell,
            // whatever this process was started with; crashes leave no core.
            for (const int sig : {SIGINT, SIGTERM, SIGPIPE, SIGILL, SIGUSR1}) std::signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (wired == wiring::input_ended) dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
            if (wired == wiring::input_unreadable) dup2(open(".", O_RDONLY | O_DIRECTORY), STDIN_FILENO);
            if (wired == wiring::output_full) dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
            if (wired == wiring::job) run_as_job();
            if (wired == wiring::output_closed) {
                int ends[2];
                if (pipe(ends) != 0) _exit(126);
                close(ends[0]);
                dup2(ends[1], STDOUT_FILENO);
            }
            std::vector<char*> args;
            for (std::string& arg : argv) args.push_back(arg.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (wired == wiring::job) {
            close(job_ends_[1]);
            if (read(job_ends_[0], &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) job_ = -1;
            close(job_ends_[0]);
        }
        // The slave side, kept open here to read its mode after the program ends.
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
    ~terminal_run() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Reads output until it contains text (true) or seconds pass (false).
    bool read_until(const std::string& text, double seconds = 10) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until) return false;
            pollfd in{master_, POLLIN, 0};
            if (poll(&in, 1, 50) <= 0) continue;
            char bytes[512];
            const ssize_t got = read(master_, bytes, sizeof bytes);
            if (got <= 0) return output_.find(text) != std::string::npos;
            output_.append(bytes, static_cast<std::size_t>(got));
        }
        return true;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void signal(int sig) { kill(job_ > 0 ? job_ : pid_, sig); }

    // Whether the program is stopped (true) or running (false) within 10 s;
    // /proc tells, as the program is no child of this process as a job.
    bool stopped_within(bool stopped) {
        for (int i = 0; i < 200; ++i) {
            std::ifstream stat("/proc/" + std::to_string(job_ > 0 ? job_ : pid_) + "/stat");
            std::string pid, name, state;
            stat >> pid >> name >> state;
            if ((state == "T") == stopped) return true;
            read_until("\x01never", 0.05);
        }
        return false;
    }
    // Whether the terminal is in the program's raw mode now.
    bool raw_now() const {
        termios now{};
        tcgetattr(slave_, &now);
        return (now.c_lflag & (ICANON | ECHO)) == 0 && (now.c_iflag & ICRNL) == 0;
    }

    // The program's exit status; -1 when it died of a signal, or did not end
    // within 10 s (a guard against a hang, not a measure).
    int status() {
        const int raw = wait_end();
        return ended_ && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The signal the program died of; 0 when it exited, or did not end within 10 s.
    int killed_by() {
        const int raw = wait_end();
        return ended_ && WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    }
    // Whether the terminal's mode is what it was before the program ran.
    bool mode_restored() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag == initial_.c_lflag && now.c_iflag == initial_.c_iflag &&
               now.c_cc[VMIN] == initial_.c_cc[VMIN] && now.c_cc[VSUSP] == initial_.c_cc[VSUSP] &&
               now.c_cc[VQUIT] == initial_.c_cc[VQUIT];
    }
    const std::string& output() const { return output_; }

private:
    // In the new terminal's session leader: starts the program as a shell
    // starts a job, in a process group of its own in the foreground, stays
    // its parent (so that the group can be stopped), tells the test its
    // process, and ends with its status.
    void run_as_job() {
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            std::signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(STDIN_FILENO, getpid());
            std::signal(SIGTTOU, SIG_DFL);
            return;  // on to exec the program
        }
        setpgid(job, job);
        [[maybe_unused]] const ssize_t told = write(job_ends_[1], &job, sizeof job);
        int status = 0;
        while (waitpid(job, &status, 0) == job && !WIFEXITED(status) && !WIFSIGNALED(status)) {}
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }

    // Waits for the program to end; its wait status.
    int wait_end() {
        for (int i = 0; i < 200 && !ended_; ++i) {
            read_until("\x01never", 0.05);  // keep the pty drained
            ended_ = waitpid(pid_, &wait_status_, WNOHANG) == pid_;
        }
        return wait_status_;
    }

    pid_t pid_ = -1;
    pid_t job_ = -1;  // the program when it runs as a job
    int job_ends_[2] = {-1, -1};
    int master_ = -1;
    int slave_ = -1;
    termios initial_;
    bool ended_ = false;
    int wait_status_ = 0;
    std::string output_;
};

struct TerminalDriftkey : testing::Test {
    std::string dir;
    void SetUp() override {
        dir =
            (std::filesystem::temp_directory_path() / ("driftkey-term-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/DRIFTKEY.DAT") << "The quick brown fox.\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(TerminalDriftkey, HelpWorksWithoutADisplay) {
    terminal_run run(dir, {DRIFTKEY_PATH, "help"});
    ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
    // The welcome box's corners, drawn in code page 437, arrive as UTF-8.
    EXPECT_NE(run.output().find("\xE2\x94\x8C"), std::string::npos);  // ┌
    run.type("\r");
    ASSERT_TRUE(run.read_until("DRIFTKEY [file] [-mode]")) << run.output();
    EXPECT_EQ(run.status(), 0);
    EXPECT_TRUE(run.mode_restored());
}

TEST_F(TerminalDriftkey, OpeningGraphicsEndsWithTheCause) {
    terminal_run run(dir, {DRIFTKEY_PATH});
    ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
    run.type("\r");
    ASSERT_TRUE(run.read_until("DISPLAY and WAYLAND_DISPLAY")) << run.output();
    EXPECT_NE(run.output().find("needs a graphics screen"), std::string::npos) << run.output();
    EXPECT_EQ(run.status(), 1);
    EXPECT_TRUE(run.mode_restored());
}

// The signals that stop a program (kill, Ctrl+C, the terminal closing) end
// it on the welcome notice, the one screen the terminal shows, with status 0.
TEST_F(TerminalDriftkey, StopSignalsEndCleanly) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        terminal_run run(dir, {DRIFTKEY_PATH});
        ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
        run.signal(sig);
        EXPECT_EQ(run.status(), 0);
        EXPECT_TRUE(run.mode_restored());
    }
}

// Keys the welcome notice does not expect (a function key, an arrow, Ctrl
// codes) each end it as any key does; a NUL byte (Ctrl+Space) and a byte
// 0xFF (no UTF-8 at all) are no keys, so the notice waits on for the Enter
// after them; Ctrl+C is the terminal's interrupt, and ends the program as
// SIGINT does.
TEST_F(TerminalDriftkey, UnexpectedKeysEndTheWelcomeNoticeAsAnyKey) {
    using namespace std::string_literals;
    for (const std::string& key : {"\x1bOP"s, "\x1b[A"s, "\x1a"s, "\x1c"s, "\0\r"s, "\xff\r"s, "\x03"s}) {
        SCOPED_TRACE(testing::PrintToString(key));
        terminal_run run(dir, {DRIFTKEY_PATH, "help"});
        ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
        run.type(key);
        if (key != "\x03") {
            ASSERT_TRUE(run.read_until("DRIFTKEY [file] [-mode]")) << run.output();
        }
        EXPECT_EQ(run.status(), 0);
        EXPECT_TRUE(run.mode_restored());
    }
}

// The reader of standard output has gone (driftkey help | head -c 20): the
// program ends as it does on SIGTERM, and gives the terminal back.
TEST_F(TerminalDriftkey, ClosedOutputPipeEndsCleanly) {
    terminal_run run(dir, {DRIFTKEY_PATH, "help"}, wiring::output_closed);
    EXPECT_EQ(run.status(), 0);
    EXPECT_TRUE(run.mode_restored());
}

// Signals that end the process (a crash among them) still end it, as the
// signal's own, once the terminal is given back.
TEST_F(TerminalDriftkey, FatalSignalsGiveTheTerminalBack) {
    for (const int sig : {SIGILL, SIGUSR1, SIGQUIT, SIGALRM}) {
        SCOPED_TRACE(strsignal(sig));
        terminal_run run(dir, {DRIFTKEY_PATH, "help"});
        ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
        run.signal(sig);
        EXPECT_EQ(run.killed_by(), sig);
        EXPECT_TRUE(run.mode_restored());
    }
}

// A game killed leaves its record as far as it got, its head at least: each
// line is in its file as soon as it is made.
TEST_F(TerminalDriftkey, AKilledGameLeavesItsRecordAndTraceUpToItsEnd) {
    for (const int sig : {SIGKILL, SIGSEGV, SIGQUIT, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(strsignal(sig));
        terminal_run run(dir, {DRIFTKEY_PATH, "--record", "game.rec", "help"});
        ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
        run.signal(sig);
        const int killed_by = run.killed_by();
        // Under the sanitizers SIGSEGV is the sanitizer's, which ends the process with a status.
        if (sig != SIGSEGV) {
            EXPECT_EQ(killed_by, sig);
        }
        std::ifstream record_file(dir + "/game.rec");
        const std::string record((std::istreambuf_iterator<char>(record_file)),
                                 std::istreambuf_iterator<char>());
        EXPECT_NE(record.find("\nrecord 1\n"), std::string::npos) << record;
        EXPECT_NE(record.find("\ngame \"help\"\nevery 0us\n"), std::string::npos) << record;
    }
}

TEST_F(TerminalDriftkey, KeysAreReadRawWithoutEcho) {
    terminal_run run(dir, {DRIFTKEY_PATH, "help"});
    ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
    const std::size_t before = run.output().size();
    run.type("x");  // any one key continues; the terminal does not echo it
    ASSERT_TRUE(run.read_until("DRIFTKEY [file] [-mode]")) << run.output();
    EXPECT_NE(run.output()[before], 'x') << run.output().substr(before);
    EXPECT_EQ(run.status(), 0);
}

// Standard input that cannot be read is the end of the keyboard input, as
// an ended one is: the program ends at the first key it waits for.
TEST_F(TerminalDriftkey, UnreadableInputEndsTheKeyboardInput) {
    terminal_run run(dir, {DRIFTKEY_PATH}, wiring::input_unreadable);
    ASSERT_TRUE(run.read_until("The keyboard input has ended.", 5)) << run.output();
    EXPECT_EQ(run.status(), 124);
}

// A screen that standard output cannot take (a full disk), its reader still
// there, is a failure with its cause, not the end of a game.
TEST_F(TerminalDriftkey, AScreenThatCannotBeWrittenFailsWithItsCause) {
    terminal_run run(dir, {DRIFTKEY_PATH}, wiring::output_full);
    ASSERT_TRUE(run.read_until(
        "driftkey: the screen cannot be written to standard output: No space left on device", 5))
        << run.output();
    EXPECT_EQ(run.status(), 3);
    EXPECT_TRUE(run.mode_restored());
}

// Suspended (Ctrl+Z at a shell's mode, kill -TSTP), the program gives the
// shell its terminal back; going on, it takes raw mode again, shows its
// unfinished line again and reads keys as before.
TEST_F(TerminalDriftkey, ASuspendedGameGivesTheTerminalBackUntilItGoesOn) {
    terminal_run run(dir, {DRIFTKEY_PATH, "help"}, wiring::job);
    ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
    ASSERT_TRUE(run.raw_now());
    run.signal(SIGTSTP);
    ASSERT_TRUE(run.stopped_within(true));
    EXPECT_TRUE(run.mode_restored());
    const std::size_t before = run.output().size();
    run.signal(SIGCONT);
    ASSERT_TRUE(run.stopped_within(false));
    // The line comes again after the shell's own.
    for (int i = 0; i < 100 && run.output().find("Press [ENTER]", before) == std::string::npos; ++i)
        run.read_until("\x01never", 0.05);
    ASSERT_NE(run.output().find("\r\nThank You, Press [ENTER] to continue...", before), std::string::npos)
        << run.output().substr(before);
    EXPECT_TRUE(run.raw_now());
    run.type("\r");
    ASSERT_TRUE(run.read_until("DRIFTKEY [file] [-mode]")) << run.output();
    EXPECT_EQ(run.status(), 0);
    EXPECT_TRUE(run.mode_restored());
}

}  // namespace

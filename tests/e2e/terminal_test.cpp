// driftkey with no display: the terminal is its text screen. Each test runs
// it on a pseudo-terminal, types at it, and checks its output, its exit
// status and that the terminal's mode is given back.
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class terminal_run {
public:
    // Starts driftkey with args in dir, on a new pseudo-terminal, with no display.
    terminal_run(const std::string& dir, const char* arg) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (chdir(dir.c_str()) != 0) _exit(126);
            execl(DRIFTKEY_PATH, DRIFTKEY_PATH, arg, static_cast<char*>(nullptr));
            _exit(127);
        }
        // The slave side, kept open here to read its mode after the program ends.
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        tcgetattr(slave_, &initial_);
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
    void signal(int sig) { kill(pid_, sig); }

    // Waits for the program to end; its exit status, or -1 when it did not
    // end on its own within 10 s or died of a signal.
    int status() {
        for (int i = 0; i < 200; ++i) {
            read_until("\x01never", 0.05);  // keep the pty drained
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
        }
        return -1;
    }
    // Whether the terminal's mode is what it was before the program ran.
    bool mode_restored() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag == initial_.c_lflag && now.c_iflag == initial_.c_iflag &&
               now.c_cc[VMIN] == initial_.c_cc[VMIN] && now.c_cc[VSUSP] == initial_.c_cc[VSUSP];
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    termios initial_{};
    bool ended_ = false;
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
    terminal_run run(dir, "help");
    ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
    // The welcome box's corners, drawn in code page 437, arrive as UTF-8.
    EXPECT_NE(run.output().find("\xE2\x94\x8C"), std::string::npos);  // ┌
    run.type("\r");
    ASSERT_TRUE(run.read_until("DRIFTKEY [file] [-mode]")) << run.output();
    EXPECT_EQ(run.status(), 0);
    EXPECT_TRUE(run.mode_restored());
}

TEST_F(TerminalDriftkey, OpeningGraphicsEndsWithTheCause) {
    terminal_run run(dir, nullptr);
    ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
    run.type("\r");
    ASSERT_TRUE(run.read_until("DISPLAY and WAYLAND_DISPLAY")) << run.output();
    EXPECT_NE(run.output().find("needs a graphics screen"), std::string::npos) << run.output();
    EXPECT_EQ(run.status(), 1);
    EXPECT_TRUE(run.mode_restored());
}

TEST_F(TerminalDriftkey, SigtermEndsCleanly) {
    terminal_run run(dir, nullptr);
    ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
    run.signal(SIGTERM);
    EXPECT_EQ(run.status(), 0);
    EXPECT_TRUE(run.mode_restored());
}

TEST_F(TerminalDriftkey, KeysAreReadRawWithoutEcho) {
    terminal_run run(dir, "help");
    ASSERT_TRUE(run.read_until("Press [ENTER] to continue...")) << run.output();
    const std::size_t before = run.output().size();
    run.type("x");  // any one key continues; the terminal does not echo it
    ASSERT_TRUE(run.read_until("DRIFTKEY [file] [-mode]")) << run.output();
    EXPECT_NE(run.output()[before], 'x') << run.output().substr(before);
    EXPECT_EQ(run.status(), 0);
}

}  // namespace

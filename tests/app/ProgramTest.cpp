// The real program, started as a process: the start-up error report under a private X server,
// its exit code, and the start without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/support/TestDb.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A child process with its standard error (and optionally its standard output) read through
// pipes; killed if still running when the object goes.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          int extraFd = -1) {
        int err[2], out[2];
        if (pipe2(err, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (extraFd >= 0) dup2(extraFd, 3);  // dup2 clears close-on-exec on fd 3
            std::vector<char*> a, e;
            for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
            for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
            a.push_back(nullptr);
            e.push_back(nullptr);
            execve(a[0], a.data(), e.data());
            _exit(127);
        }
        close(err[1]);
        close(out[1]);
        errFd_ = err[0];
        outFd_ = out[0];
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errFd_ >= 0) close(errFd_);
        if (outFd_ >= 0) close(outFd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Waits up to `limit` for the exit; the exit code, or nullopt (still running, or killed by
    // a signal).
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!status_) {
            Drain();
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                status_ = status;
                break;
            }
            if (Clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        Drain();
        return WIFEXITED(*status_) ? std::optional<int>(WEXITSTATUS(*status_)) : std::nullopt;
    }
    bool Running() {
        if (status_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return !status_;
    }
    const std::string& Err() {
        Drain();
        return err_;
    }
    const std::string& Out() {
        Drain();
        return out_;
    }

  private:
    void Drain() {
        for (auto [fd, text] : {std::pair{errFd_, &err_}, std::pair{outFd_, &out_}}) {
            if (fd < 0) continue;
            pollfd p{fd, POLLIN, 0};
            char buffer[4096];
            while (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                text->append(buffer, static_cast<size_t>(n));
            }
        }
    }

    pid_t pid_ = -1;
    int errFd_ = -1, outFd_ = -1;
    std::optional<int> status_;
    std::string err_, out_;
};

std::string Which(const std::string& tool) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/" + tool;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// A private X server on a free display number (Xvfb picks it and tells it through fd 3).
class XServer {
  public:
    XServer() {
        const std::string xvfb = Which("Xvfb");
        if (xvfb.empty()) return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        server_.emplace(std::vector<std::string>{xvfb, "-displayfd", "3", "-nolisten", "tcp",
                                                 "-screen", "0", "1024x768x24"},
                        std::vector<std::string>{"PATH=/usr/bin:/bin"}, fds[1]);
        close(fds[1]);
        std::string number;
        const auto end = Clock::now() + 20s;
        pollfd p{fds[0], POLLIN, 0};
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) > 0) {
                char c[16];
                const ssize_t n = read(fds[0], c, sizeof c);
                if (n <= 0) break;
                number.append(c, static_cast<size_t>(n));
            }
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos)
            display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer() {
        if (server_ && server_->Running()) {
            kill(server_->Pid(), SIGTERM);
            if (!server_->Wait(5s)) kill(server_->Pid(), SIGKILL);
        }
    }
    const std::string& Display() const { return display_; }

  private:
    std::optional<Child> server_;
    std::string display_;
};

// Runs xdotool with the display; its standard output.
std::string XdoTool(const std::string& display, std::vector<std::string> args) {
    args.insert(args.begin(), Which("xdotool"));
    Child tool(args, {"DISPLAY=" + display, "PATH=/usr/bin:/bin"});
    if (!tool.Started() || !tool.Wait(10s)) return {};
    return tool.Out();
}

struct Environment {
    std::string home, config;
};

// A home and a settings folder of the run's own.
Environment NewEnvironment(const std::string& name) {
    static int counter = 0;
    Environment e;
    e.home = testdb::TempDir() + "/" + name + std::to_string(++counter);
    e.config = e.home + "/config";
    fs::create_directories(e.config + "/tavrel");
    return e;
}

std::vector<std::string> ProgramEnv(const Environment& e, const std::string& display) {
    // No system-wide settings either: the machine's own /etc/xdg stays out of the tests.
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin", "HOME=" + e.home, "XDG_CONFIG_HOME=" + e.config,
        "XDG_CONFIG_DIRS=" + e.home + "/no-system-settings", "XDG_RUNTIME_DIR=" + e.home};
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    // The sanitizer build's program reports as its tests do.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

std::string RealPath(const std::string& path) {
    char* r = realpath(path.c_str(), nullptr);
    std::string s = r ? r : path;
    free(r);
    return s;
}

class ProgramUnderX : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Which("Xvfb").empty() || Which("xdotool").empty()) GTEST_SKIP() << "no Xvfb/xdotool";
        x_.emplace();
        ASSERT_FALSE(x_->Display().empty()) << "Xvfb did not start";
    }
    void TearDown() override { x_.reset(); }

    // Starts the program, waits for the "Application Error" box, dismisses it with Return and
    // returns the exit code and standard error.
    std::pair<std::optional<int>, std::string> RunUntilReport(const std::string& program,
                                                              const Environment& e) {
        Child child({program}, ProgramEnv(e, x_->Display()));
        EXPECT_TRUE(child.Started());
        std::string window;
        const auto end = Clock::now() + 60s;
        while (window.empty() && Clock::now() < end && child.Running()) {
            window = XdoTool(x_->Display(),
                             {"search", "--onlyvisible", "--name", "^Application Error$"});
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        EXPECT_FALSE(window.empty()) << "no Application Error box; stderr: " << child.Err();
        if (!window.empty()) {
            window = window.substr(0, window.find('\n'));
            // The main window never shows.
            EXPECT_EQ(XdoTool(x_->Display(), {"search", "--onlyvisible", "--name", "FormTavrel"}),
                      "");
            for (int attempt = 0; attempt < 5 && child.Running(); ++attempt) {
                XdoTool(x_->Display(), {"windowfocus", window});
                XdoTool(x_->Display(), {"key", "Return"});
                if (child.Wait(3s)) break;
            }
        }
        const std::optional<int> code = child.Wait(10s);
        return {code, child.Err()};
    }

    std::optional<XServer> x_;
};

TEST_F(ProgramUnderX, ConnectionFileNamedBySettingsIsMissing) {
    const Environment e = NewEnvironment("named");
    const std::string missing = e.home + "/elsewhere/dbxconnections.ini";
    std::ofstream(e.config + "/tavrel/dbexpress.ini")
        << "[dbExpress]\nConnection Registry File=" << missing << "\n";
    const auto [code, errors] = RunUntilReport(TAVREL_PROGRAM, e);
    EXPECT_EQ(code, 1) << errors;
    EXPECT_NE(errors.find("Exception EDatabaseError in module tavrel at "), std::string::npos)
        << errors;
    EXPECT_NE(errors.find(".\r\nDriver/Connection Registry File '" + missing + "' not found.\r\n"),
              std::string::npos)
        << errors;
}

// A client library that cannot be loaded: the report says "Unable to Load <library>"; the
// system loader's reason follows it on standard error.
TEST_F(ProgramUnderX, ClientLibraryThatCannotBeLoadedIsExplainedOnStandardError) {
    const Environment e = NewEnvironment("client");
    const std::string connections = e.home + "/dbxconnections.ini";
    const std::string drivers = e.home + "/dbxdrivers.ini";
    std::ofstream(connections) << "[Quelta]\nDriverName=Interbase\nDatabase=/x.fdb\n";
    std::ofstream(drivers) << "[Interbase]\nLibraryName=" << testdb::DriverLibraryPath()
                           << "\nGetDriverFunc=getSQLDriverINTERBASE"
                              "\nVendorLib=libtavrel-noclient.so.9\n";
    std::ofstream(e.config + "/tavrel/dbexpress.ini")
        << "[dbExpress]\nConnection Registry File=" << connections
        << "\nDriver Registry File=" << drivers << "\n";
    const auto [code, errors] = RunUntilReport(TAVREL_PROGRAM, e);
    EXPECT_EQ(code, 1) << errors;
    const std::string message = "Unable to Load libtavrel-noclient.so.9";
    const size_t report = errors.find(".\r\n" + message + ".\r\n");
    ASSERT_NE(report, std::string::npos) << errors;
    EXPECT_NE(errors.find("tavrel: " + message +
                              ": libtavrel-noclient.so.9: cannot open shared object file",
                          report),
              std::string::npos)
        << errors;
}

// The report names the file beside the program byte-exact, also in a folder named in Chinese.
class ProgramCopyUnderX : public ProgramUnderX,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(ProgramCopyUnderX, NoDefinitionsBesideACopyOfTheProgram) {
    const Environment e = NewEnvironment("copy");
    const std::string folder = RealPath(e.home) + "/" + GetParam();
    fs::create_directories(folder);
    fs::copy_file(TAVREL_PROGRAM, folder + "/tavrel");
    const auto [code, errors] = RunUntilReport(folder + "/tavrel", e);
    EXPECT_EQ(code, 1) << errors;
    EXPECT_NE(errors.find("Driver/Connection Registry File '" + folder +
                          "/dbxconnections.ini' not found.\r\n"),
              std::string::npos)
        << errors;
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramCopyUnderX, ::testing::Values("bin", "測試"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("Latin") : "Chinese";
                         });

// --version and --help answer at once: no display is needed (one that cannot be reached is not
// even tried) and nothing connects. Other arguments are ignored, so the start goes on as usual.
TEST(Program, VersionAndHelpAnswerWithoutADisplay) {
    struct Case {
        std::vector<std::string> args;
        std::string display;
        int code;
        std::string out;  // the whole of standard output; "Usage:" for the help's first line
    };
    const Case cases[] = {
        {{"--version"}, "", 0, "tavrel " TAVREL_VERSION "\n"},
        {{"--version"}, ":77", 0, "tavrel " TAVREL_VERSION "\n"},
        {{"-platform", "offscreen", "--version"}, "", 0, "tavrel " TAVREL_VERSION "\n"},
        {{"--help"}, "", 0, "Usage:"},
        {{"--help", "--version"}, ":77", 0, "Usage:"},
        {{"--Version"}, "", 1, ""},
        {{"version"}, "", 1, ""},
    };
    for (const Case& c : cases) {
        const Environment e = NewEnvironment("args");
        std::vector<std::string> argv = {TAVREL_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Child child(argv, ProgramEnv(e, c.display));
        ASSERT_TRUE(child.Started());
        const std::string what = c.args.back() + " with display '" + c.display + "'";
        EXPECT_EQ(child.Wait(30s), c.code) << what;
        if (c.out == "Usage:") {
            EXPECT_EQ(child.Out().rfind("Usage: tavrel [--help | --version]\n", 0), 0u) << what;
            EXPECT_LE(std::count(child.Out().begin(), child.Out().end(), '\n'), 5) << child.Out();
        } else {
            EXPECT_EQ(child.Out(), c.out) << what;
        }
        if (c.code == 0) {
            EXPECT_EQ(child.Err(), "") << what;
        } else {
            // An ignored argument changes nothing: without a display, the usual line, code 1.
            EXPECT_NE(child.Err().find("no display"), std::string::npos) << what;
        }
    }
}

TEST(Program, WithoutADisplayOneLineAndExitCode1) {
    const Environment e = NewEnvironment("nodisplay");
    Child child({TAVREL_PROGRAM}, ProgramEnv(e, ""));
    ASSERT_TRUE(child.Started());
    const std::optional<int> code = child.Wait(30s);
    EXPECT_EQ(code, 1);
    const std::string errors = child.Err();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_NE(errors.find("display"), std::string::npos) << errors;
}

// A display that is named but cannot be opened: one line of ours and exit code 1, as without
// a display; no message of Qt's, no abort.
TEST(Program, UnreachableDisplayOneLineAndExitCode1) {
    int number = 77;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    const std::string display = ":" + std::to_string(number);
    struct Case {
        std::vector<std::string> env;
        std::string named;
    };
    const Case cases[] = {
        {{"DISPLAY=" + display}, "DISPLAY=" + display},
        {{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display}, "QT_QPA_PLATFORM=xcb, DISPLAY=" + display},
        {{"QT_QPA_PLATFORM=no-such-platform"}, "QT_QPA_PLATFORM=no-such-platform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const Environment e = NewEnvironment("unreachable");
        std::vector<std::string> env = ProgramEnv(e, "");
        env.insert(env.end(), c.env.begin(), c.env.end());
        Child child({TAVREL_PROGRAM}, env);
        ASSERT_TRUE(child.Started());
        const std::optional<int> code = child.Wait(30s);
        EXPECT_EQ(code, 1) << "not the exit code of a start that failed: " << child.Err();
        EXPECT_EQ(child.Err(), "tavrel: the display cannot be opened (" + c.named + ")\n");
        EXPECT_EQ(child.Out(), "");
    }
}

}  // namespace

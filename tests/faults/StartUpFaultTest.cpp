// The server unreachable at start: the start-up report (in the "Application Error" box and on
// standard error) with the driver's text, exit code 1, no window; in this process and as the
// real program under a private X server.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/gui/Application.h"
#include "tests/faults/FaultWindowTest.h"
#include "tests/faults/Robustness.h"
#include "tests/support/TestDb.h"

namespace faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kUnreachable = "Unable to complete network request to host";

class StartUpFaultTest : public FaultWindowTest {};

TEST_F(StartUpFaultTest, ServerUnreachableGivesTheStartUpReport) {
    const std::string database = server->CreateDatabase(TestFileName(), testdb::CatalogueSchema());
    const std::string fault = "server stopped before start-up";
    robustness::Injected(fault);
    server->Stop(SIGTERM);

    std::exception_ptr error;
    int code = 0;
    std::string errors;
    {
        StderrCapture capture;
        try {
            OpenWindowOnFile(database, server->Definition(database));
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error) << "the window opened without a server";
        code = Application->ReportStartupError(error);
        errors = capture.Text();
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(form, nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const TMessageBoxRequest& box = boxes.shown[0];
    EXPECT_EQ(box.caption.toStdString(), "Application Error");
    EXPECT_EQ(box.icon, TMsgIcon::Stop);
    const std::string text = box.text.toStdString();
    EXPECT_EQ(text.rfind("Exception EDatabaseError in module ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\ndbExpress Error: "), std::string::npos) << text;
    EXPECT_NE(text.find(kUnreachable), std::string::npos) << text;
    EXPECT_NE(errors.find(text), std::string::npos) << "standard error: " << errors;
    EXPECT_EQ(text.find(server->Password()), std::string::npos);
    EXPECT_EQ(errors.find(server->Password()), std::string::npos);
    if (!HasFailure()) robustness::Survived(fault);
}

#ifdef TAVREL_PROGRAM

// A child process with standard output and error read through one pipe; killed if it is still
// running when the object goes.
class Process {
  public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int extraFd = -1) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<char*> a, e;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        e.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            if (extraFd >= 0) dup2(extraFd, 3);
            execve(a[0], a.data(), e.data());
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
    }
    ~Process() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() {
        int status = 0;
        if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return !status_;
    }
    // The exit code once it ended within `limit`; nullopt while running or after a signal.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Running() && Clock::now() < end) {
            Drain();
            std::this_thread::sleep_for(20ms);
        }
        Drain();
        if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }
    const std::string& Output() {
        Drain();
        return output_;
    }

  private:
    void Drain() {
        pollfd p{fd_, POLLIN, 0};
        char buffer[4096];
        while (fd_ >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            output_.append(buffer, static_cast<size_t>(n));
        }
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    std::optional<int> status_;
    std::string output_;
};

std::string Tool(const char* name) {
    const std::string path = std::string("/usr/bin/") + name;
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// xdotool's standard output.
std::string XdoTool(const std::string& display, std::vector<std::string> args) {
    args.insert(args.begin(), Tool("xdotool"));
    Process tool(args, {"DISPLAY=" + display, "PATH=/usr/bin:/bin"});
    if (!tool.Wait(10s)) return {};
    return tool.Output();
}

TEST_F(StartUpFaultTest, ProgramWithTheServerUnreachableExitsWithCode1) {
    if (Tool("Xvfb").empty() || Tool("xdotool").empty()) GTEST_SKIP() << "no Xvfb or xdotool";
    // A private X server; it names its display through descriptor 3.
    int displayPipe[2];
    ASSERT_EQ(pipe2(displayPipe, O_CLOEXEC), 0);
    Process x({Tool("Xvfb"), "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
              {"PATH=/usr/bin:/bin"}, displayPipe[1]);
    close(displayPipe[1]);
    std::string number;
    pollfd p{displayPipe[0], POLLIN, 0};
    for (auto end = Clock::now() + 20s;
         Clock::now() < end && number.find('\n') == std::string::npos;) {
        char c[16];
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(displayPipe[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, static_cast<size_t>(n));
    }
    close(displayPipe[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display";
    const std::string display = ":" + number.substr(0, number.find('\n'));

    // The definitions and the per-user settings file of the program's own home.
    const std::string home = testdb::TempDir() + "/" + TestFileName();
    const std::string database = server->CreateDatabase(TestFileName(), testdb::CatalogueSchema());
    std::map<std::string, std::string> keys = server->Definition(database);
    keys["DriverName"] = "Interbase";
    const testdb::Definitions defs = testdb::WriteDefinitions(home + "/defs", keys);
    fs::create_directories(home + "/config/tavrel");
    std::ofstream(home + "/config/tavrel/dbexpress.ini")
        << "[dbExpress]\nConnection Registry File=" << defs.connectionFile
        << "\nDriver Registry File=" << defs.driverFile << "\n";

    const std::string fault = "server stopped before the program starts";
    robustness::Injected(fault);
    server->Stop(SIGKILL);

    Process program({TAVREL_PROGRAM},
                    {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                     "XDG_RUNTIME_DIR=" + home, "DISPLAY=" + display});
    std::string box;
    for (auto end = Clock::now() + 60s; box.empty() && Clock::now() < end && program.Running();) {
        box = XdoTool(display, {"search", "--onlyvisible", "--name", "^Application Error$"});
        if (box.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(box.empty()) << "no Application Error box; output: " << program.Output();
    box = box.substr(0, box.find('\n'));
    EXPECT_EQ(XdoTool(display, {"search", "--onlyvisible", "--name", "FormTavrel"}), "")
        << "the main window showed";
    for (int attempt = 0; attempt < 5 && program.Running(); ++attempt) {
        XdoTool(display, {"windowfocus", box});
        XdoTool(display, {"key", "Return"});
        if (program.Wait(3s)) break;
    }
    const std::optional<int> code = program.Wait(10s);
    const std::string output = program.Output();
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find("Exception EDatabaseError in module tavrel at "), std::string::npos)
        << output;
    EXPECT_NE(output.find(kUnreachable), std::string::npos) << output;
    EXPECT_EQ(output.find(server->Password()), std::string::npos)
        << "the password is on standard error";
    kill(x.Pid(), SIGTERM);
    x.Wait(5s);
    if (!HasFailure()) robustness::Survived(fault);
}

#endif

}  // namespace
}  // namespace faults

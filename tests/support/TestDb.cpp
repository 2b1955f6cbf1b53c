#include "tests/support/TestDb.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testdb {

namespace {

struct TempFolder {
    std::string path;
    TempFolder() {
        char tmpl[] = "/tmp/tavrel-test-XXXXXX";
        char* p = mkdtemp(tmpl);
        if (!p) throw std::runtime_error("mkdtemp failed");
        path = p;
        chmod(path.c_str(), 0777);
    }
    ~TempFolder() {
        if (!std::getenv("TAVREL_KEEP_TEMP")) {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Quote(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += "'\\''";
        else r += c;
    }
    return r + "'";
}

}  // namespace

const std::string& TempDir() {
    static TempFolder folder;
    return folder.path;
}

void RunIsql(const std::string& script) {
    static int counter = 0;
    std::string file = TempDir() + "/script" + std::to_string(++counter) + ".sql";
    std::string out = file + ".out";
    WriteFile(file, script);
    std::string cmd = "isql-fb -q -b -i " + Quote(file) + " > " + Quote(out) + " 2>&1";
    int rc = std::system(cmd.c_str());
    if (rc != 0) {
        throw std::runtime_error("isql-fb failed (" + std::to_string(rc) + "): " + ReadFile(out));
    }
}

const std::string& CatalogueSchema() {
    static const std::string text = ReadFile(TAVREL_SOURCE_DIR "/tools/schema/catalogue.sql");
    return text;
}

std::string CreateDatabase(const std::string& name, const std::string& sql) {
    std::string path = TempDir() + "/" + name + ".fdb";
    std::error_code ec;
    fs::remove(path, ec);
    RunIsql("CREATE DATABASE '" + path + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;\n" + sql +
            "\nCOMMIT;\n");
    return path;
}

std::string DriverLibraryPath() { return TAVREL_DRIVER_PATH; }

Definitions WriteDefinitions(const std::string& dir, const std::map<std::string, std::string>& quelta) {
    fs::create_directories(dir);
    Definitions d;
    d.connectionFile = dir + "/dbxconnections.ini";
    d.driverFile = dir + "/dbxdrivers.ini";
    std::string c = "[Quelta]\n";
    for (const auto& [k, v] : quelta) c += k + "=" + v + "\n";
    WriteFile(d.connectionFile, c);
    WriteFile(d.driverFile, "[Interbase]\nLibraryName=" + DriverLibraryPath() +
                                "\nGetDriverFunc=getSQLDriverINTERBASE\nVendorLib=libfbclient.so.2\n");
    return d;
}

ScopedSettings::ScopedSettings(const std::string& connectionFile, const std::string& driverFile) {
    if (const char* o = std::getenv("XDG_CONFIG_HOME")) {
        hadOld_ = true;
        old_ = o;
    }
    static int counter = 0;
    std::string home = TempDir() + "/config" + std::to_string(++counter);
    fs::create_directories(home + "/tavrel");
    std::string text = "[dbExpress]\n";
    if (!connectionFile.empty()) text += "Connection Registry File=" + connectionFile + "\n";
    if (!driverFile.empty()) text += "Driver Registry File=" + driverFile + "\n";
    WriteFile(home + "/tavrel/dbexpress.ini", text);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
}

ScopedSettings::~ScopedSettings() {
    if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

bool ServerAvailable() { return std::getenv("TAVREL_FB_HOST") && std::getenv("TAVREL_FB_PASSWORD"); }
std::string ServerHost() {
    const char* h = std::getenv("TAVREL_FB_HOST");
    return h ? h : "";
}
std::string ServerPassword() {
    const char* p = std::getenv("TAVREL_FB_PASSWORD");
    return p ? p : "";
}

std::string CreateServerDatabase(const std::string& name, const std::string& sql) {
    // The server writes the file as user firebird: keep it in a folder it can write.
    std::string dir = "/tmp/tavrel-server-db";
    fs::create_directories(dir);
    chmod(dir.c_str(), 01777);
    std::string path = dir + "/" + name + "-" + std::to_string(getpid()) + ".fdb";
    std::error_code ec;
    fs::remove(path, ec);
    std::string target = ServerHost() + ":" + path;
    RunIsql("CREATE DATABASE '" + target + "' USER 'SYSDBA' PASSWORD '" + ServerPassword() +
            "' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;\n" + sql + "\nCOMMIT;\n");
    return target;
}

std::string Big5(const std::string& utf8) {
    iconv_t cd = iconv_open("CP950", "UTF-8");
    if (cd == (iconv_t)-1) throw std::runtime_error("no CP950 converter");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == (size_t)-1) throw std::runtime_error("text not representable in CP950: " + utf8);
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace testdb

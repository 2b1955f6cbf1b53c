// Where the two definitions files are looked up: the per-user settings file, else beside the
// program.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include "platform/db/DBErrors.h"
#include "platform/db/DbxSettings.h"
#include "platform/db/IniFile.h"
#include "platform/db/ProgramPath.h"
#include "platform/db/SQLConnection.h"
#include "tests/connection/ConnectionTestSupport.h"

namespace {

using conntest::ScopedEnv;
using conntest::WriteText;

std::string Beside(const std::string& name) {
    return ProgramFolder() + "/" + name;
}

std::string ConnectMessage(TSQLConnection& connection) {
    try {
        connection.Open();
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "connected";
}

TEST(ProgramPath, IsTheResolvedProgramFile) {
    char* real = realpath("/proc/self/exe", nullptr);
    ASSERT_NE(real, nullptr);
    const std::string expected = real;
    free(real);
    EXPECT_EQ(ProgramFileName(), expected);
    EXPECT_EQ(ProgramFolder() + "/" + ProgramName(), expected);
    EXPECT_EQ(ProgramName(), "connection_tests");
}

struct SettingsCase {
    const char* name;
    std::string settings;  // the settings file's text; "<none>": no file at all
    std::string connectionFile;
    std::string driverFile;
};
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

const SettingsCase kSettings[] = {
    {"BothNamed",
     "[dbExpress]\nConnection Registry File=/etc/c.ini\nDriver Registry File=/etc/d.ini\n",
     "/etc/c.ini", "/etc/d.ini"},
    {"OnlyConnectionNamed", "[dbExpress]\nConnection Registry File=/etc/c.ini\n", "/etc/c.ini",
     Beside("dbxdrivers.ini")},
    {"EmptyValues", "[dbExpress]\nConnection Registry File=\nDriver Registry File=   \n",
     Beside("dbxconnections.ini"), Beside("dbxdrivers.ini")},
    {"NamesInOtherCase", "[DBEXPRESS]\nconnection registry file = /etc/c.ini \n", "/etc/c.ini",
     Beside("dbxdrivers.ini")},
    {"OtherSection", "[Other]\nConnection Registry File=/etc/c.ini\n", Beside("dbxconnections.ini"),
     Beside("dbxdrivers.ini")},
    {"NoSettingsFile", "<none>", Beside("dbxconnections.ini"), Beside("dbxdrivers.ini")},
};

class SettingsLookup : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsLookup, NamesTheDefinitionsFiles) {
    const SettingsCase& c = GetParam();
    const std::string home = conntest::NewDir("xdg");
    if (c.settings != "<none>") WriteText(home + "/tavrel/dbexpress.ini", c.settings);
    ScopedEnv xdg("XDG_CONFIG_HOME", home);
    EXPECT_EQ(TDbxSettings::SettingsFileName(), home + "/tavrel/dbexpress.ini");
    const TSQLConnection connection("SQLConnection1");
    EXPECT_EQ(connection.ConnectionFileName(), c.connectionFile);
    EXPECT_EQ(connection.DriverFileName(), c.driverFile);
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsLookup, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DbxSettings, HomeConfigWhenXdgConfigHomeIsUnsetOrRelative) {
    const std::string home = conntest::NewDir("home");
    WriteText(home + "/.config/tavrel/dbexpress.ini",
              "[dbExpress]\nConnection Registry File=/srv/c.ini\n");
    ScopedEnv homeVar("HOME", home);
    for (std::optional<std::string> xdg :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/config")}) {
        ScopedEnv xdgVar("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(TDbxSettings::SettingsFileName(), home + "/.config/tavrel/dbexpress.ini");
        EXPECT_EQ(TDbxSettings::ConnectionRegistryFile(), "/srv/c.ini");
    }
}

// The named file is read, and the one beside the program (which names a database) is not.
TEST(DbxSettings, NamedConnectionFileIsTheOneRead) {
    const std::string dir = conntest::NewDir("named");
    WriteText(dir + "/other.ini", "[Quelta]\nDriverName=Interbase\n");
    ASSERT_FALSE(TIniFile(Beside("dbxconnections.ini")).ReadString("Quelta", "Database").empty());
    testdb::ScopedSettings settings(dir + "/other.ini", "");
    TSQLConnection connection("SQLConnection1");
    connection.ConnectionName = "Quelta";
    connection.LoadParamsOnConnect = true;
    EXPECT_EQ(ConnectMessage(connection), "Missing Database property");
}

// The connection file is fixed when the component is created; the driver file is looked up
// again at every connect.
TEST(DbxSettings, ConnectionFileFixedDriverFileAnew) {
    const std::string a = conntest::NewDir("a"), b = conntest::NewDir("b");
    WriteText(a + "/c.ini", "[Quelta]\nDriverName=Special\nDatabase=/nowhere.fdb\n");
    WriteText(a + "/d.ini", "[Special]\nLibraryName=libtavrel-none.so\nVendorLib=libnone.so\n");
    WriteText(b + "/d.ini", "[Interbase]\nLibraryName=libtavrel-none.so\nVendorLib=libnone.so\n");

    std::optional<testdb::ScopedSettings> settings;
    settings.emplace(a + "/c.ini", a + "/d.ini");
    TSQLConnection connection("SQLConnection1");
    connection.ConnectionName = "Quelta";
    connection.LoadParamsOnConnect = true;
    EXPECT_EQ(ConnectMessage(connection), "Unable to Load libtavrel-none.so");

    settings.reset();
    settings.emplace(b + "/c.ini", b + "/d.ini");
    EXPECT_EQ(connection.ConnectionFileName(), a + "/c.ini");
    EXPECT_EQ(connection.DriverFileName(), b + "/d.ini");
    EXPECT_EQ(ConnectMessage(connection), "SQLConnection1: DLL/Shared Library Name not Set");
}

}  // namespace

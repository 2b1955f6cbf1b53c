// TDbxSettings: the per-user dbExpress settings, standing in for the registry key that may name
// the two definitions files. The settings file is
// ${XDG_CONFIG_HOME:-$HOME/.config}/tavrel/dbexpress.ini, section [dbExpress], with the string
// values "Connection Registry File" and "Driver Registry File". A missing file, section or an
// empty value means the file of the default name beside the program.
#pragma once

#include <string>

class TDbxSettings {
  public:
    static constexpr const char* kSection = "dbExpress";
    static constexpr const char* kConnectionValue = "Connection Registry File";
    static constexpr const char* kDriverValue = "Driver Registry File";
    static constexpr const char* kConnectionDefault = "dbxconnections.ini";
    static constexpr const char* kDriverDefault = "dbxdrivers.ini";

    // The settings file's path ("" when neither XDG_CONFIG_HOME nor a home folder is known).
    static std::string SettingsFileName();
    // The connection and driver definitions files, read from the settings file now.
    static std::string ConnectionRegistryFile();
    static std::string DriverRegistryFile();

  private:
    static std::string Lookup(const char* value, const char* defaultName);
};

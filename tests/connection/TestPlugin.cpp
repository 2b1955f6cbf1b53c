// Entry functions that misbehave in the ways a foreign or broken plug-in could.
#include <cstdlib>
#include <string>

#include "platform/dbx/Dbx.h"

namespace {

class TOtherVersionDriver : public dbx::DbxDriver {
  public:
    int InterfaceVersion() const override { return dbx::kInterfaceVersion + 998; }
    std::unique_ptr<dbx::DbxConnection> CreateConnection() override { return nullptr; }
};

}  // namespace

extern "C" {

// Built against another version of the driver interface.
__attribute__((visibility("default"))) dbx::DbxDriver* getOtherVersionDriver(const char*,
                                                                             const char*) {
    return new TOtherVersionDriver;
}

// Cannot load its client library: gives no driver. Leaves the arguments it was called with in
// TAVREL_TEST_PLUGIN_ARGS ("<vendorLib>|<errorResourceFile>") for the test to look at.
__attribute__((visibility("default"))) dbx::DbxDriver* getNoDriver(const char* vendorLib,
                                                                   const char* errorResourceFile) {
    const std::string args = std::string(vendorLib) + "|" + errorResourceFile;
    setenv("TAVREL_TEST_PLUGIN_ARGS", args.c_str(), 1);
    return nullptr;
}
}

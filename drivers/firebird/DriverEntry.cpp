// The plug-in's one exported function.
#include "drivers/firebird/DbxInterface.h"
#include "drivers/firebird/FbApi.h"
#include "drivers/firebird/FbDriver.h"

extern "C" __attribute__((visibility("default"))) dbx::DbxDriver* getSQLDriverINTERBASE(
    const char* vendorLib, const char* /*errorResourceFile*/) {
    try {
        auto api = dbxfb::FbApi::Load(vendorLib);
        if (!api) return nullptr;
        return new dbxfb::FbDriver(std::move(api));
    } catch (...) {
        return nullptr;
    }
}

#include "drivers/firebird/FbApi.h"

#include <dlfcn.h>

namespace dbxfb {

std::shared_ptr<const FbApi> FbApi::Load(const char* library) {
    if (!library || !*library) return nullptr;
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto api = std::make_shared<FbApi>();
    api->handle_ = handle;
    bool complete = true;
#define DBXFB_RESOLVE(name)                                                \
    api->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!api->name) complete = false;
    DBXFB_CLIENT_FUNCTIONS(DBXFB_RESOLVE)
#undef DBXFB_RESOLVE
    if (!complete) {
        // Nothing of this library has run yet, so it can go again.
        dlclose(handle);
        return nullptr;
    }
    return api;
}

}  // namespace dbxfb

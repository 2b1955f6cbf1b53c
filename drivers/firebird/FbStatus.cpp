#include "drivers/firebird/FbStatus.h"

namespace dbxfb {

dbx::DbxError FbStatus::Error(const FbApi& api, std::string driverText) const {
    std::string text;
    if (Failed()) {
        const ISC_STATUS* p = vector_;
        char line[1024];
        while (api.fb_interpret(line, sizeof line, &p) > 0) {
            if (!text.empty()) text += "; ";
            text += line;
        }
    }
    const int sqlCode = Failed() ? static_cast<int>(api.isc_sqlcode(vector_)) : 0;
    return dbx::DbxError(std::move(driverText), std::move(text), sqlCode, static_cast<int>(Code()));
}

}  // namespace dbxfb

#include "platform/db/BusyCursor.h"

namespace {

TBusyHooks installed;
TBusyHooks active;  // the hooks the outermost scope began with: it ends with the same ones
int depth = 0;

}  // namespace

void SetBusyHooks(TBusyHooks hooks) {
    installed = hooks;
}

TBusyScope::TBusyScope() {
    if (depth++ == 0) {
        active = installed;
        if (active.begin) active.begin();
    }
}

TBusyScope::~TBusyScope() {
    if (--depth == 0 && active.end) active.end();
}

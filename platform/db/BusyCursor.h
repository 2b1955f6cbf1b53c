// The busy pointer during long database work (connect, view, batch adjust, save). The database
// layer knows no widgets: the window layer installs the hooks that show and restore it.
#pragma once

struct TBusyHooks {
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
};
void SetBusyHooks(TBusyHooks hooks);

// Shows the busy pointer for its lifetime; scopes nest.
class TBusyScope {
public:
    TBusyScope();
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
};

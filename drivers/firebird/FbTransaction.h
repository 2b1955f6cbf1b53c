// One transaction of the client library and what the driver knows about it.
#pragma once

#include <ibase.h>

namespace dbxfb {

struct FbTransaction {
    enum class Kind {
        Explicit,    // started by StartTransaction, ended by Commit or Rollback
        SharedRead,  // the long-lived read-only read-committed one for prepares and selects
        Cursor,      // owned by one cursor, committed when the cursor closes
        Short,       // around one statement, committed right after it
        Retained,    // committed with retaining while cursors were open; ends with the last one
    };
    explicit FbTransaction(Kind k) : kind(k) {}
    isc_tr_handle handle = 0;
    Kind kind;
    int cursors = 0;  // open cursors that read through this transaction
    bool Active() const { return handle != 0; }
};

}  // namespace dbxfb

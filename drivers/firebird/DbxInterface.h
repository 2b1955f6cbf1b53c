// The driver interface as this plug-in sees it. The plug-in is built with hidden symbols; the
// interface classes keep default visibility so that their type information (DbxError above
// all) is the same on both sides of the plug-in boundary.
#pragma once

#pragma GCC visibility push(default)
#include "platform/dbx/Dbx.h"
#pragma GCC visibility pop

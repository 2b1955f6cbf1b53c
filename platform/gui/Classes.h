// The sender type of event handlers and the small set types of the controls.
#pragma once

#include <QObject>

using TObject = QObject;

// Grid cell drawing state: a set of these bits.
enum TGridDrawStateBit : unsigned { gdSelected = 1u, gdFocused = 2u, gdFixed = 4u };
using TGridDrawState = unsigned;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

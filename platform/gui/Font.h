// A font as a window definition stores it: face, height, style, colour. Every control of the
// window uses the window's font; Qt hands it down from the window to its children.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include "platform/gui/Graphics.h"

enum TFontStyleBit : unsigned { fsBold = 1u, fsItalic = 2u, fsUnderline = 4u, fsStrikeOut = 8u };
using TFontStyles = unsigned;

struct TFont {
    QString Name = QString::fromUtf8("細明體");
    int Height = -15;  // negative: the characters' height in pixels (the design: -15)
    TFontStyles Style = 0;
    TColor Color = clWindowText;

    // The Qt font: the face resolved against the installed families, the pixel size and the
    // style. (The character set is Big5 in the design; Qt's text is Unicode throughout.)
    QFont ToQFont() const;

    // The installed family that stands for name: name itself (or another name of the same
    // face), else its stand-in: "AR PL UMing TW" for the Ming faces "細明體" / "新細明體".
    // When neither is installed, name is kept and Qt's own substitution decides.
    static QString ResolveFamily(const QString& name, const QStringList& installed);

    // The window font of the design: "細明體" (or its stand-in), 15 pixels, no style.
    static TFont Window() { return TFont{}; }
};

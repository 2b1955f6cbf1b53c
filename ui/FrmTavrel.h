// The main window TFormTavrel. (Being built: this stand-in only lets the program entry
// compile until the window lands.)
#pragma once

#include <QWidget>

class TFormTavrel : public QWidget {
public:
    TFormTavrel();
};

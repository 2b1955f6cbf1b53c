// TQtMessageBoxes: the real message boxes, shown with QMessageBox.
#pragma once

#include "platform/gui/MessageBoxes.h"

class TQtMessageBoxes : public IMessageBoxes {
  public:
    // Application-modal. Button captions "OK" and "Cancel"; Escape and the close box give
    // Cancel where there is one, else OK. Without a QApplication (no screen) the box is written
    // to standard error and answered as by Escape.
    TMsgButton Show(const TMessageBoxRequest& request) override;
};

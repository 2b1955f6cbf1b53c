// TEdit: a single-line edit box with a sunken border, no length limit and no restriction on
// what is typed. Text() / SetText() speak code page 950 (Big5) bytes, like the database layer
// that takes the value; QLineEdit's text() / setText() remain for Unicode.
#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>

#include "platform/gui/Graphics.h"

class TEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TEdit(QWidget* parent = nullptr);

    // The text as Big5 bytes; characters that code page 950 lacks become '?'.
    std::string Text() const;
    void SetText(std::string_view big5);

    TColor Color() const { return color_; }
    void SetColor(TColor color);

  private:
    TColor color_ = clWindow;
};

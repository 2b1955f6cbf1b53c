#include "platform/gui/Edit.h"

#include <limits>

#include "platform/db/Big5Text.h"

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
    setFrame(true);
    setFocusPolicy(Qt::StrongFocus);
    SetColor(clWindow);
}

std::string TEdit::Text() const {
    return big5::FromUtf8(text().toStdString());
}

void TEdit::SetText(std::string_view big5) {
    setText(QString::fromStdString(big5::ToUtf8(big5)));
}

void TEdit::SetColor(TColor color) {
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ToQColor(color));
    setPalette(pal);
}

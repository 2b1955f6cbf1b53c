#include "platform/gui/InplaceEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "platform/gui/DBGrid.h"
#include "platform/gui/Guard.h"

TInplaceEdit::TInplaceEdit(TDBGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
    setFrame(false);
    setTextMargins(1, 0, 1, 0);
    connect(this, &QLineEdit::textEdited, this,
            [this] { Guarded([this] { grid_->EditorEdited(); }); });
}

bool TInplaceEdit::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (grid_->EditorTakesKeyForGrid(*key)) {
            if (e->type() == QEvent::KeyPress) {
                const int k = key->key();
                const auto mods = key->modifiers();
                Guarded([&] { grid_->KeyDown(k, mods); });
            }
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TInplaceEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    grid_->EditorFocusOut(e);
}

#include "platform/gui/WinControl.h"

#include <QChildEvent>

#include "platform/gui/AlignLayout.h"

TWinControl::TWinControl(QWidget* parent) : QWidget(parent) {}

void TWinControl::Realign() {
    if (aligning_) return;
    aligning_ = true;
    TAlignLayout::AlignControls(this, AlignRect(), AlignOrigin());
    // Hidden children get their resize events only when shown: align them now as well.
    for (QObject* child : children()) {
        if (auto* container = dynamic_cast<TWinControl*>(child)) container->Realign();
    }
    aligning_ = false;
}

void TWinControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Realign();
}

void TWinControl::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // The others close the gap a removed control leaves. (An added child is placed when its
    // properties are set: at ChildAdded it is not yet constructed.)
    if (event->removed()) Realign();
}

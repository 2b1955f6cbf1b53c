// The placement properties that every control of a window carries, whatever its Qt class:
// alignment, design rectangle, tab order and name. They are stored on the widget itself, so a
// grid, an edit box or a panel is placed alike without a common base class.
#pragma once

#include <QMetaType>
#include <QRect>
#include <QString>

#include "platform/gui/Classes.h"

class QWidget;

struct TControlProps {
    TAlign Align = TAlign::alNone;
    QRect Bounds;       // design Left, Top, Width, Height, relative to the parent's top-left
    int TabOrder = -1;  // within the parent; -1: the control has no place in the tab order
};
Q_DECLARE_METATYPE(TControlProps)

// The control's properties (the defaults when none were set).
TControlProps ControlProps(const QWidget* control);
// True once any placement property was set: only such children are aligned.
bool HasControlProps(const QWidget* control);
// Stores the properties and aligns the parent's children again (an unaligned control whose
// parent aligns nothing is moved to its design rectangle).
void SetControlProps(QWidget* control, const TControlProps& props);

void SetAlign(QWidget* control, TAlign align);
void SetBounds(QWidget* control, int left, int top, int width, int height);
void SetTabOrder(QWidget* control, int tabOrder);
void SetName(QWidget* control, const QString& name);  // the QObject's objectName

TAlign GetAlign(const QWidget* control);
QRect GetBounds(const QWidget* control);
int GetTabOrder(const QWidget* control);

// One call for a row of a window definition.
void PlaceControl(QWidget* control, const QString& name, TAlign align, const QRect& bounds,
                  int tabOrder = -1);

// A window built from a declarative table the way the program's window is: the four bands
// with their panels, labels, buttons and the edit box. The grids stand in as plain scroll
// areas: placed by the same properties, with no common base class.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "platform/gui/Classes.h"
#include "platform/gui/Form.h"
#include "platform/gui/Graphics.h"

enum class Kind { Panel, Label, SpeedButton, Edit, Grid };

struct ControlRow {
    Kind kind;
    const char* name;
    const char* parent;  // nullptr: the window
    TAlign align;
    int left, top, width, height;
    int tabOrder;         // -1: none
    const char* caption;  // UTF-8
    TColor color;
};

// The rows of the program's window, in its creation order.
const std::vector<ControlRow>& WindowRows();

class TestWindow {
  public:
    explicit TestWindow(const std::vector<ControlRow>& rows = WindowRows(), int clientWidth = 899,
                        int clientHeight = 688);
    TForm& Form() { return *form_; }
    QWidget* operator[](const QString& name) const;
    template <class T>
    T* Get(const QString& name) const {
        return dynamic_cast<T*>((*this)[name]);
    }

  private:
    std::unique_ptr<TForm> form_;
    std::map<QString, QWidget*> controls_;
};

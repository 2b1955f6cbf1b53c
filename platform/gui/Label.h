// TLabel: a caption that sizes itself to its text in its font and shows its parent's colour
// through (it paints only the text).
#pragma once

#include <QString>
#include <QWidget>

class TLabel : public QWidget {
    Q_OBJECT
  public:
    explicit TLabel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    // Width and height of the caption in the label's font; applied to the design rectangle,
    // which keeps its Left and Top.
    QSize TextSize() const;
    void AdjustSize();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QString caption_;
};

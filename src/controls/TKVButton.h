#pragma once
// A picture button of the dialogs: its caption is drawn in the picture.
// Pressed with the mouse, the picture moves one pixel right and down and
// moves back on release, which is the whole of its pressed look. Being a
// picture it takes no keyboard focus and has no default or cancel role.
// UI thread only.

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class TKVButton : public QWidget {
    Q_OBJECT
public:
    using MouseHandler = std::function<void(QMouseEvent*)>;

    explicit TKVButton(QWidget* parent = nullptr);
    TKVButton(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    // An empty picture draws the standard raised plate.
    void SetPicture(const QPixmap& picture);

    virtual void ShiftDown(QMouseEvent* event);
    virtual void ShiftBack(QMouseEvent* event);

    // A form's own handlers replace the shift; an empty handler restores it.
    void SetOnMouseDown(MouseHandler handler) { FOnMouseDown = std::move(handler); }
    void SetOnMouseUp(MouseHandler handler) { FOnMouseUp = std::move(handler); }

    // Presses the button as a mouse click does, shift and click included.
    void Click();

    QSize sizeHint() const override;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString FCaption;
    QPixmap FPicture;
    MouseHandler FOnMouseDown;
    MouseHandler FOnMouseUp;
    bool FPressed = false;
};

#pragma once

#include <QLabel>

// A web link shown as plain, underlined text with a hand cursor (the About page's
// link labels). A left click emits linkClicked with the label's address; the
// window decides how to open it. The text is never interpreted as markup.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // The address opened on a click. Kept apart from the shown text, so that a language
    // file can change what the link says but never where it leads.
    QString address() const { return address_; }
    void setAddress(const QString& address) { address_ = address; }

Q_SIGNALS:
    void linkClicked(const QString& address);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString address_;
    bool pressed_ = false;
};

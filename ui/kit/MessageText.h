// The text part of a message dialog: plain text with line breaks and tabs
// expanded to tab stops every eight average character widths (the
// program's messages line up their columns with tabs), wrapped at a
// maximum width.
#pragma once

#include <QTextDocument>
#include <QWidget>

namespace tagablage::ui {

class MessageText : public QWidget {
    Q_OBJECT
public:
    // `text` uses "\n" for line breaks.
    MessageText(const QString& text, int maxWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QString text() const { return document_.toPlainText(); }
    // Distance between two tab stops in pixels.
    qreal tabStopDistance() const;
    // Where the character at `index` of text() is drawn (left edge, line
    // top), in widget pixels; lets tests see that tab columns line up.
    QPointF positionOf(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QTextDocument document_;
    int maxWidth_;
};

}  // namespace tagablage::ui

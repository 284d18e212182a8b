#pragma once

#include <QObject>
#include <QString>

class QLabel;

// Shows a text in a label whose width the form fixes: whole when it fits, otherwise cut in the
// middle with "…", which keeps both the start and the end of a serial (the model and the unit
// number that tells two cameras of a kind apart); the label's tool tip holds the text whole. The
// shown text follows the label's width and font. Once something else writes the label (the form's
// retranslation), the label is left to it until the next setText. GUI thread only.
class LabelElider : public QObject {
    Q_OBJECT
public:
    // A child of the label, gone with it.
    explicit LabelElider(QLabel* label);

    // Shows `text` (empty: clears the label and its tool tip).
    void setText(const QString& text);
    QString text() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showText();

    QLabel* label_;
    QString text_;
    QString shown_; // what this wrote into the label last
};

#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QPointer>

class QLabel;

// A hover tip for one target widget: shown 2000 ms after the pointer enters the target, hidden
// 300 ms after it leaves or 3000 ms after it appeared. A re-entry while a hide is pending does
// not cancel the hide; the tip hides and shows again 2000 ms after the re-entry.
// Placement 0: above the target, shifted left by half the difference of the widths;
// placement 2: above and to the left; any other placement: the tip never moves or shows.
class TrToolTip : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment NOTIFY alignmentChanged)
public:
    static constexpr int kShowDelayMs = 2000;
    static constexpr int kHideAfterLeaveMs = 300;
    static constexpr int kShownForMs = 3000;

    TrToolTip(const QString& text, int placement, QWidget* parent = nullptr);

    // Ignores null and the current target.
    void setTarget(QWidget* widget);
    QWidget* target() const { return target_; }
    int placement() const { return placement_; }

    QString text() const;
    void setText(const QString& text);
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);

    bool showPending() const { return showTimer_.isActive(); }
    bool hidePending() const { return hideTimer_.isActive(); }

signals:
    void textChanged();
    void alignmentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void placeAboveTarget();

    QLabel* label_ = nullptr;
    QPointer<QWidget> target_;
    QBasicTimer showTimer_;
    QBasicTimer hideTimer_;
    int placement_ = 0;
};

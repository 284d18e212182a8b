#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>

class QGraphicsPixmapItem;
class QGraphicsScene;
class TrGraphicsView;

namespace Ui {
class ShowImageForm;
}

// The picture area: one pixmap item in a scene shown by a TrGraphicsView. Each picture replaces
// the pixmap without refitting; the picture is fitted to the view on show and on resize, and the
// scene on a double click. Starts with a grey 1280 x 720 placeholder. GUI thread only; pictures
// from other threads come through queued connections (QImage is shared copy-on-write).
class ShowImageForm : public QWidget {
    Q_OBJECT
public:
    explicit ShowImageForm(QWidget* parent = nullptr);
    ~ShowImageForm() override;

    TrGraphicsView* view() const;
    const QPixmap& pixmap() const { return m_pixmap; }
    QGraphicsPixmapItem* pixmapItem() const { return m_pixmapItem; }
    // The view's wheel zoom counter.
    double zoom() const;

public slots:
    void slotShowImage(const QImage& image);
    void showPixMap(const QPixmap& pixmap);
    // A grey placeholder of the camera's resolution until its first picture arrives.
    void slotSetResolution(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitPicture();

    std::unique_ptr<Ui::ShowImageForm> m_ui;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsPixmapItem* m_pixmapItem = nullptr;
    QPixmap m_pixmap;
    int m_width = 1280;
    int m_height = 720;
};

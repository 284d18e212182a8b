#include "ShowImageForm.h"

#include "GuiThread.h"
#include "TrGraphicsView.h"
#include "ui_ShowImageForm.h"

#include <QColor>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

namespace {

QPixmap placeholder(int width, int height)
{
    QPixmap grey(width, height);
    grey.fill(QColor("#707070"));
    return grey;
}

} // namespace

ShowImageForm::ShowImageForm(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ShowImageForm>())
{
    m_ui->setupUi(this);
    m_scene = new QGraphicsScene(this);
    m_ui->graphicsView->setScene(m_scene);
    m_pixmap = placeholder(m_width, m_height);
    m_pixmapItem = m_scene->addPixmap(m_pixmap);
    m_ui->graphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui->graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ShowImageForm::~ShowImageForm() = default;

TrGraphicsView* ShowImageForm::view() const
{
    return m_ui->graphicsView;
}

double ShowImageForm::zoom() const
{
    return m_ui->graphicsView->zoom();
}

void ShowImageForm::slotShowImage(const QImage& image)
{
    assertGuiThread("ShowImageForm::slotShowImage");
    m_pixmap = QPixmap::fromImage(image, Qt::AutoColor);
    m_pixmapItem->setPixmap(m_pixmap);
}

void ShowImageForm::showPixMap(const QPixmap& pixmap)
{
    assertGuiThread("ShowImageForm::showPixMap");
    m_pixmap = pixmap;
    m_pixmapItem->setPixmap(m_pixmap);
}

void ShowImageForm::slotSetResolution(int width, int height)
{
    assertGuiThread("ShowImageForm::slotSetResolution");
    m_width = width;
    m_height = height;
    m_pixmap = placeholder(width, height);
    m_pixmapItem->setPixmap(m_pixmap);
}

void ShowImageForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPicture();
}

void ShowImageForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitPicture();
}

void ShowImageForm::fitPicture()
{
    if (!m_pixmap.isNull()) {
        m_ui->graphicsView->fitInView(m_pixmapItem, Qt::KeepAspectRatio);
    }
}

#include "MainWidget.h"

MainWidget::MainWidget(QWidget* parent) : QWidget(parent) {}

MainWidget::~MainWidget() = default;

#pragma once

#include <QWidget>

// The main window. (Shell; being built.)
class MainWidget : public QWidget {
    Q_OBJECT
public:
    explicit MainWidget(QWidget* parent = nullptr);
    ~MainWidget() override;
};

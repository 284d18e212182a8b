#pragma once

#include "TrRecordingRangeDialog.h"

#include <memory>

namespace Ui {
class TrCutRawFile;
}

// "Cut Recording": the range, folder and name of a raw recording cut from the open one.
class TrCutRawFile : public TrRecordingRangeDialog {
    Q_OBJECT
public:
    explicit TrCutRawFile(QWidget* parent = nullptr);
    ~TrCutRawFile() override;

protected:
    QString chooserCaption() const override;

private:
    std::unique_ptr<Ui::TrCutRawFile> ui;
};

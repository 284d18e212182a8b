#pragma once

#include "TrRecordingRangeDialog.h"

#include <memory>

namespace Ui {
class TrExportVideoUI;
}

// "Export a video": the range, folder and name of an MP4 export of the open recording.
class TrExportVideoUI : public TrRecordingRangeDialog {
    Q_OBJECT
public:
    explicit TrExportVideoUI(QWidget* parent = nullptr);
    ~TrExportVideoUI() override;

protected:
    QString chooserCaption() const override;

private:
    std::unique_ptr<Ui::TrExportVideoUI> ui;
};

/*
 * Builds a frameless two-button dialog from its form, sets its texts and gives the title bar and
 * window close button to a TrWindowAgent. The open button accepts, the close button rejects and
 * the title-bar button closes the dialog.
 */
#include "TRMessageBox.h"

#include "GuiThread.h"
#include "TrWindowAgent.h"
#include "ui_TRMessageBox.h"

TRMessageBox::TRMessageBox(const QString& message, const QString& title, const QString& openText,
                           const QString& closeText, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TRMessageBox>())
{
    ui->setupUi(this);
    ui->lb_title->setText(title);
    ui->lb_show_message->setText(message);
    ui->pb_close->setText(closeText);
    ui->pb_open->setText(openText);
    // Return must never accept by accident (a language change restarts the program).
    ui->pb_close->setDefault(true);

    // The agent is a child of the dialog, so it goes with it.
    agent_ = new TrWindowAgent(this);
    agent_->setup(this);
    agent_->setTitleBar(ui->widget_title_name);
    agent_->setSystemButton(TrWindowAgent::Close, ui->pb_win_close);
}

TRMessageBox::~TRMessageBox() = default;

void TRMessageBox::on_pb_open_clicked()
{
    assertGuiThread("TRMessageBox::on_pb_open_clicked");
    // The only path here that accepts the dialog.
    accept();
}

void TRMessageBox::on_pb_close_clicked()
{
    assertGuiThread("TRMessageBox::on_pb_close_clicked");
    reject();
}

void TRMessageBox::on_pb_win_close_clicked()
{
    assertGuiThread("TRMessageBox::on_pb_win_close_clicked");
    // close() goes through the dialog's close event, which QDialog turns into a rejection while it
    // is shown.
    close();
}

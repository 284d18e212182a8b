#include "TrComboBox.h"

#include "StyleSheetRule.h"
#include "TRComboBoxBase.h"
#include "ui_TrComboBox.h"

#include <QLineEdit>
#include <QTimer>

namespace {
const QString kActiveColour = QStringLiteral("#004B6A");
const QString kRestColour = QStringLiteral("#A7A7A7");
} // namespace

TrComboBox::TrComboBox(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TrComboBox>())
{
    ui->setupUi(this);
    connect(
        ui->cb_combox_in_widget, &TRComboBoxBase::popupShown, this,
        [this] {
            // One turn of the event loop later, once the list is really open.
            QTimer::singleShot(0, this, [this] { showActive("border: 2px solid #D7E7EE; border-radius: 3px;"); });
        },
        Qt::DirectConnection);
    connect(
        ui->cb_combox_in_widget, &TRComboBoxBase::popupHidden, this,
        [this] { showAtRest("border: 2px solid transparent;                border-radius: 3px;"); },
        Qt::DirectConnection);
    ui->comboBoxWidget->setStyleSheet("border: 2px solid transparent; border-radius: 3px;");
    ui->cb_combox_in_widget->QComboBox::setEditable(true);
    // A typed value is used where it stands; it never becomes an item of the list.
    ui->cb_combox_in_widget->setInsertPolicy(QComboBox::NoInsert);
}

TrComboBox::~TrComboBox()
{
    // The base destructor closes an open list, and the line edit may finish an edit as it loses
    // the focus: neither may reach the handlers of a frame that is going.
    QObject::disconnect(ui->cb_combox_in_widget, nullptr, this, nullptr);
    if (QLineEdit* edit = ui->cb_combox_in_widget->lineEdit()) {
        QObject::disconnect(edit, nullptr, this, nullptr);
    }
}

TRComboBoxBase* TrComboBox::comboBox() const
{
    return ui->cb_combox_in_widget;
}

QFrame* TrComboBox::frame() const
{
    return ui->comboBoxWidget;
}

void TrComboBox::setEditable(bool editable)
{
    // Dropped first in either case, so that a second setEditable(true) never doubles the signals.
    disconnect(textChangedConnection_);
    disconnect(editingFinishedConnection_);
    QLineEdit* edit = ui->cb_combox_in_widget->lineEdit();
    if (!edit) {
        return;
    }
    if (editable) {
        textChangedConnection_ = connect(
            edit, &QLineEdit::textChanged, this,
            [this](const QString& text) {
                emit signalLineEditTextChanged(text);
                showActive("border: 2px solid #D7E7EE;                    border-radius: 3px;");
            },
            Qt::DirectConnection);
        editingFinishedConnection_ = connect(
            edit, &QLineEdit::editingFinished, this,
            [this] {
                emit signalLineEditEditingFinished();
                showAtRest("border: 2px solid transparent;                    border-radius: 3px;");
            },
            Qt::DirectConnection);
    }
    edit->setReadOnly(!editable);
}

void TrComboBox::on_cb_combox_in_widget_currentTextChanged(const QString& text)
{
    Q_UNUSED(text);
    emit signalLineEditEditingFinished();
}

void TrComboBox::setBorderColor(const QString& colour)
{
    QString sheet = ui->comboBoxWidget->styleSheet();
    styleSheetRule::replaceFirst(sheet, "border", "border: 2px solid " + colour + ";");
    ui->comboBoxWidget->setStyleSheet(sheet);
}

void TrComboBox::setTextColor(const QString& colour)
{
    QString sheet = ui->cb_combox_in_widget->styleSheet();
    styleSheetRule::replaceOrAppend(sheet, "color", "color: " + colour + ";");
    ui->cb_combox_in_widget->setStyleSheet(sheet);
}

void TrComboBox::setStyleProperty(const QString& name, const QString& rule)
{
    QString sheet = ui->cb_combox_in_widget->styleSheet();
    styleSheetRule::replaceOrAppend(sheet, name, rule, " ");
    ui->cb_combox_in_widget->setStyleSheet(sheet);
}

void TrComboBox::showActive(const QString& frameSheet)
{
    ui->comboBoxWidget->setStyleSheet(frameSheet);
    setTextColor(kActiveColour);
}

void TrComboBox::showAtRest(const QString& frameSheet)
{
    ui->comboBoxWidget->setStyleSheet(frameSheet);
    setTextColor(kRestColour);
}

/*
 * Helpers that dialog constructors call after setupUi: install puts the frameless window agent on
 * the dialog, while clearAutoDefaults and applyButtons decide which push button answers Return and
 * give buttons their look. A look is chosen through a dynamic "look" property that the selectors
 * of one shared style sheet match.
 */
#include "DialogChrome.h"

#include "TrWindowAgent.h"

#include <QDialog>
#include <QPushButton>
#include <QStyle>

TrWindowAgent* DialogChrome::install(QDialog* dialog, QWidget* titleName, QAbstractButton* closeButton)
{
    // Parented to the dialog, so the dialog's destruction deletes the agent; callers keep only the
    // raw pointer.
    auto* agent = new TrWindowAgent(dialog);
    agent->setup(dialog);
    agent->setTitleBar(titleName);
    agent->setSystemButton(TrWindowAgent::Close, closeButton);
    return agent;
}

const QString& DialogChrome::buttonStyleSheet()
{
    // A function-local static, built on the first call and returned by reference to every caller.
    static const QString sheet = QStringLiteral(
        "QPushButton[look=\"primary\"]{background-color: #004B6A; color: #FFFFFF; border: none; border-radius: 10px; padding: 0px 12px;}\n"
        "QPushButton[look=\"primary\"]:hover{background-color: #004460;}\n"
        "QPushButton[look=\"primary\"]:pressed{background-color: #002D40;}\n"
        "QPushButton[look=\"secondary\"]{background-color: #FFFFFF; color: #004B6A; border: 1px solid #004B6A; "
        "border-radius: 10px; padding: 0px 12px;}\n"
        "QPushButton[look=\"secondary\"]:hover{background-color: #E5ECF0;}\n"
        "QPushButton[look=\"secondary\"]:pressed{background-color: #2C6580; color: #FFFFFF; border: 1px solid "
        "#2C6580;}");
    return sheet;
}

void DialogChrome::applyButtons(std::initializer_list<QPushButton*> primary,
                                std::initializer_list<QPushButton*> secondary, QPushButton* defaultButton)
{
    const auto give = [](QPushButton* button, const char* look) {
        // The property is set before the sheet, so the property selectors already match when the
        // sheet is applied and no repolish is needed.
        button->setProperty("look", QString::fromLatin1(look));
        button->setStyleSheet(buttonStyleSheet());
    };
    for (QPushButton* button : primary) {
        give(button, "primary");
    }
    for (QPushButton* button : secondary) {
        give(button, "secondary");
    }
    // With null, no button becomes default, so none answers Return once clearAutoDefaults has run.
    if (defaultButton) {
        defaultButton->setDefault(true);
    }
}

void DialogChrome::clearAutoDefaults(QDialog* dialog)
{
    // findChildren searches recursively, so buttons nested inside child widgets, such as the
    // title-bar close button, are cleared as well.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
    }
}

#pragma once

#include <QString>

#include <initializer_list>

class QAbstractButton;
class QDialog;
class QPushButton;
class QWidget;
class TrWindowAgent;

// What every dialog of the viewer shares: the frameless agent on its title bar and the looks
// of its primary and secondary buttons.
class DialogChrome {
public:
    // A frameless agent, child of the dialog, with `titleName` as title bar and `closeButton`
    // kept clickable.
    static TrWindowAgent* install(QDialog* dialog, QWidget* titleName, QAbstractButton* closeButton);

    // The one style sheet of both button looks; a button picks its look by its "look" property.
    static const QString& buttonStyleSheet();
    // Gives each button its look; only `defaultButton` (may be null) answers Return.
    static void applyButtons(std::initializer_list<QPushButton*> primary, std::initializer_list<QPushButton*> secondary,
                             QPushButton* defaultButton);
    // No button of the dialog answers Return unless it is the default one.
    static void clearAutoDefaults(QDialog* dialog);
};

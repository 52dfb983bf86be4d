// The calibration kit the standards are solved with: the Calibrate page's kit
// fields, the built-in kit, and kit files read and written through the user's
// file choices. GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "i18n/uitext.h"
#include "workflow/rules/calibrationrules.h"

#include <QObject>
#include <QString>

class UserPrompts;

class CalKitEditor : public QObject {
    Q_OBJECT

public:
    explicit CalKitEditor(QObject *parent = nullptr);

    // File choices and warnings; without prompts every choice is cancelled.
    void setPrompts(UserPrompts *prompts) { m_prompts = prompts; }

    const CalKit &kit() const { return m_kit; }
    // "Coefficients: <kit name>".
    QString labelText() const;

    // The kit of a loaded calibration, taken quietly: announceReplaced tells
    // the fields once everything loaded is in place.
    void replaceKit(const CalKit &kit) { m_kit = kit; }
    void announceReplaced();

    // The page's fields edited, the built-in kit, kit files.
    void onKitChanged(const KitFieldValues &values, bool loadCapFirst);
    void resetIdealKit();
    void importKit();
    void exportKit();

signals:
    // The kit was replaced from outside its fields: the fields show it again.
    void kitReplaced();
    // The kit's name label changed.
    void kitLabelChanged();
    // The kit the standards are solved with changed.
    void kitEdited();
    void statusText(const UiText &text);

private:
    UserPrompts *m_prompts = nullptr;
    CalKit m_kit;
};

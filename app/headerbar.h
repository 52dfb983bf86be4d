// The header bar: title bar, status strip and command strip in one. It holds
// the logo, the state label, Connect, Simulator, Sweep and Run, the
// information label, the calibration badge, the theme and language choices,
// the menu button and the window buttons; it hides items in a fixed order
// when the window is too narrow, and drags the window it sits in. GUI thread.
#pragma once

#include <QList>
#include <QPair>
#include <QPoint>
#include <QToolBar>

struct DeviceInfoTexts;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

class HeaderBar : public QToolBar {
    Q_OBJECT

public:
    explicit HeaderBar(QWidget *parent = nullptr);

    void setMenu(QMenu *menu);
    // Shows what the device state allows, then hides items in order until
    // the bar fits its width.
    void fitHeaderBar(bool deviceOpen, bool deviceReady);
    void setRunChecked(bool on);
    // "<points> pts · <records> records", in the language in force.
    void showSweepCounts(int points, qint64 records);
    // The device's state, information and Connect texts, translated here. A
    // state with parts filled in (the device's name and version, why the
    // device failed or went) is built again when the device's texts are
    // shown again; the rest keep their English source for a language
    // change.
    void showDeviceTexts(const DeviceInfoTexts &texts);
    void setConnectText(const QString &english);
    // The language and theme combos select these keys, without a change
    // signal.
    void showChoices(const QString &languageKey, const QString &themeKey);

    // The items in the order they are hidden, each with its action.
    const QList<QPair<QWidget *, QAction *>> &headerFitOrder() const { return m_headerFitOrder; }
    bool headerDragging() const { return m_headerDragging; }
    QToolButton *logoButton() const { return m_logoButton; }
    QLabel *stateLabel() const { return m_headerStateLabel; }
    QLabel *infoLabel() const { return m_headerInfoLabel; }
    QPushButton *connectButton() const { return m_headerConnectButton; }
    QPushButton *simulatorButton() const { return m_headerSimulatorButton; }
    QPushButton *sweepButton() const { return m_headerSweepButton; }
    QPushButton *runButton() const { return m_headerRunButton; }
    QPushButton *calBadge() const { return m_calBadge; }
    QComboBox *themeCombo() const { return m_themeCombo; }
    QComboBox *languageCombo() const { return m_languageCombo; }
    QAction *simulatorAction() const { return m_simulatorAction; }
    QToolButton *minimiseButton() const { return m_minimiseButton; }
    QToolButton *maximiseButton() const { return m_maximiseButton; }
    QToolButton *closeButton() const { return m_closeButton; }

signals:
    void maximizeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Adds an item made with the bar as its parent; its action shows and
    // hides it.
    QAction *addItem(QWidget *item);
    QToolButton *makeWindowButton(const QString &glyph, const QString &tip);
    // Left of the spacer: the logo, the device's state and commands and the
    // information label.
    void addDeviceItems();
    // Right of it: the calibration badge, the choices, the menu and the
    // window buttons.
    void addWindowItems();

    QToolButton *m_logoButton = nullptr;
    QLabel *m_headerStateLabel = nullptr;
    QPushButton *m_headerConnectButton = nullptr;
    QPushButton *m_headerSimulatorButton = nullptr;
    QPushButton *m_headerSweepButton = nullptr;
    QPushButton *m_headerRunButton = nullptr;
    QLabel *m_headerInfoLabel = nullptr;
    QPushButton *m_calBadge = nullptr;
    QComboBox *m_themeCombo = nullptr;
    QComboBox *m_languageCombo = nullptr;
    QToolButton *m_headerMenuButton = nullptr;
    QToolButton *m_minimiseButton = nullptr;
    QToolButton *m_maximiseButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QAction *m_logoAction = nullptr;
    QAction *m_stateAction = nullptr;
    QAction *m_connectAction = nullptr;
    QAction *m_simulatorAction = nullptr;
    QAction *m_sweepAction = nullptr;
    QAction *m_runAction = nullptr;
    QAction *m_infoAction = nullptr;
    QAction *m_badgeAction = nullptr;
    QAction *m_themeAction = nullptr;
    QAction *m_languageAction = nullptr;
    QAction *m_menuAction = nullptr;
    QList<QPair<QWidget *, QAction *>> m_headerFitOrder;
    bool m_headerFitting = false;
    bool m_headerDragging = false;
    bool m_headerSystemMoveTried = false;
    QPoint m_headerDragOffset;
};

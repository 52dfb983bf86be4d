/*
 * Puts the program's questions to the user through Qt's static dialog functions. Each prompt
 * returns only once its dialog is closed, while events go on being handled meanwhile. The parent
 * is read at each call, so setParentWidget counts for the dialogs opened after it.
 */
#include "app/qtuserprompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

QtUserPrompts::QtUserPrompts(QWidget *parent) : parent(parent)
{
}

void QtUserPrompts::setParentWidget(QWidget *widget)
{
    parent = widget;
}

QWidget *QtUserPrompts::parentWidget() const
{
    return parent;
}

QString QtUserPrompts::openFileName(const UiText &title, const QString &startPath, const QString &filter)
{
    // Cancelling gives an empty string, here as in the two functions below.
    return QFileDialog::getOpenFileName(parent, uiTrText(title), startPath, filter);
}

QString QtUserPrompts::saveFileName(const UiText &title, const QString &defaultPath, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, uiTrText(title), defaultPath, filter);
}

QString QtUserPrompts::existingDirectory(const UiText &title, const QString &startDirectory)
{
    return QFileDialog::getExistingDirectory(parent, uiTrText(title), startDirectory, QFileDialog::ShowDirsOnly);
}

QColor QtUserPrompts::chooseColour(const QColor &initial)
{
    // Cancelling gives an invalid colour, so the caller has to check isValid.
    return QColorDialog::getColor(initial, parent, QString());
}

bool QtUserPrompts::askYesNo(const UiText &title, const UiText &text)
{
    // Closing the box without an answer does not return Yes and so counts as no.
    return QMessageBox::question(parent, uiTrText(title), uiTrText(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton)
        == QMessageBox::Yes;
}

void QtUserPrompts::warn(const UiText &title, const UiText &text)
{
    QMessageBox::warning(parent, uiTrText(title), uiTrText(text), QMessageBox::Ok);
}

void QtUserPrompts::inform(const UiText &title, const UiText &text)
{
    QMessageBox::information(parent, uiTrText(title), uiTrText(text), QMessageBox::Ok);
}

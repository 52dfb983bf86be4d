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

QString QtUserPrompts::openFileName(const QString &title, const QString &startPath, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, startPath, filter);
}

QString QtUserPrompts::saveFileName(const QString &title, const QString &defaultPath, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, defaultPath, filter);
}

QString QtUserPrompts::existingDirectory(const QString &title, const QString &startDirectory)
{
    return QFileDialog::getExistingDirectory(parent, title, startDirectory, QFileDialog::ShowDirsOnly);
}

QColor QtUserPrompts::chooseColour(const QColor &initial)
{
    return QColorDialog::getColor(initial, parent, QString());
}

bool QtUserPrompts::askYesNo(const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        == QMessageBox::Yes;
}

void QtUserPrompts::warn(const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void QtUserPrompts::inform(const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

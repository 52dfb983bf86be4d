/*
 * Tells its owner through signals when the session should be saved; it writes nothing itself.
 * Changes restart a single-shot debounce timer, so a burst ends in one saveDue, while a repeating
 * timer emits autosaveDue. Neither timer starts from here until enableSaving has been called.
 */
#include "workflow/sessionstate.h"

#include <QTimer>

SessionState::SessionState(QObject *parent) : QObject(parent)
{
    m_saveDebounceTimer = new QTimer(this);
    m_saveDebounceTimer->setSingleShot(true);
    m_saveDebounceTimer->setInterval(saveDebounceMs);
    connect(m_saveDebounceTimer, &QTimer::timeout, this, &SessionState::saveDue);
    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setInterval(autosaveIntervalMs);
    connect(m_autosaveTimer, &QTimer::timeout, this, [this] {
        if (!m_sessionSavedAtClose)
            emit autosaveDue();
    });
}

void SessionState::enableSaving()
{
    m_autosaveTimer->start();
    m_sessionSaveEnabled = true;
}

void SessionState::scheduleSave()
{
    if (m_sessionSaveEnabled)
        m_saveDebounceTimer->start();
}

void SessionState::onSessionChanged()
{
    // After markSavedAtClose a change no longer arms the timer; one already running is ended by
    // stopDebounce.
    if (m_sessionSaveEnabled && !m_sessionSavedAtClose)
        m_saveDebounceTimer->start();
}

void SessionState::markSavedAtClose()
{
    m_sessionSavedAtClose = true;
}

void SessionState::stopDebounce()
{
    m_saveDebounceTimer->stop();
}

bool SessionState::debouncePending() const
{
    return m_saveDebounceTimer->isActive();
}
